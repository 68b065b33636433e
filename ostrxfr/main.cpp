// ostrxfr on Linux: the virtual PC's COM1..COM4 are host serial devices (or the simulated
// handheld), DOS paths are host paths, and the program directory is the executable's folder,
// or the user's configuration folder when that one cannot be written.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ostrxfr/frontend/app.h"
#include "pc/host/data_paths.h"
#include "pc/host/host_main.h"
#include "pc/host/timer_slack.h"
#include "pc/machine.h"
#include "peers/olnk/olnk_peer.h"
#include "suite_version.h"

namespace {

const char* read_env(const char* name) { return std::getenv(name); }

pc::host::ProgramInfo program_info() {
    pc::host::ProgramInfo info;
    info.name = "ostrxfr";
    info.version = SUITE_VERSION;
    info.summary = "Moves files to and from the handheld over a serial cable.";
    info.usage = "[/switch ...]   (ostrxfr /? lists the switches)";
    info.default_com = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    info.native_dos = true;
    info.default_display = "none";
    info.ctrl_c_is_a_key = false;   // Ctrl-C is SIGINT, which stops a transfer as ESC does
    info.has_display = false;
    info.extra.push_back({"sim-root", "DIR", "folder the simulated handheld (--comN=sim) serves as its drives",
                          pc::host::shared_data_path("handheld")});
    info.extra.push_back({"verify", "", "read every transferred file back and compare; costs about twice the time", ""});
    info.extra.push_back({"no-clobber", "", "/RX= skips files that exist here (exit code 30)", ""});
    info.extra.push_back({"quiet", "", "no spinner or progress line, only the messages", ""});
    info.help_epilogue =
        "On a terminal a transfer shows its progress; through a pipe or with --quiet\n"
        "only the messages are written. --verify receives a sent file back from the\n"
        "handheld and a received one a second time before it replaces the local file; a\n"
        "copy that differs is moved again up to 3 times, then the run ends with exit\n"
        "code 12 (communications failure) and the local file is left as it was.\n"
        "ESC aborts a transfer or any wait for the handheld (exit code 22). Ctrl-C,\n"
        "SIGINT and SIGTERM do the same and end with 128 + the signal (130 for Ctrl-C):\n"
        "the block on its way is answered, the handheld is told, no partial file is\n"
        "left. The exit code is the run's result (0 done, 1-29 as the README lists,\n"
        "30 files were skipped).\n"
        "Examples:\n"
        "  ostrxfr --com1=sim /DIR /FREE\n"
        "  ostrxfr --com1=/dev/ttyUSB0 /TX=*.DAT\n";
    return info;
}

}  // namespace

int main(int argc, char** argv) {
    pc::host::use_precise_timers();   // a transfer waits at every turnaround of the line
    // A file-size limit makes a write fail (EFBIG) instead of killing the run: the receive
    // then reports it and leaves the old copy.
    std::signal(SIGXFSZ, SIG_IGN);
    const pc::host::ProgramInfo info = program_info();
    const std::string exe_folder = pc::host::executable_folder();
    ostrxfr::RunOptions run_options;
    // The host options the program acts on, taken once the command line is parsed.
    auto setup = [&run_options](pc::Machine&, const pc::host::HostOptions& options) {
        auto flag = [&options](const char* name) { return options.extra.count(name) != 0; };
        run_options.verify = flag("verify");
        run_options.no_clobber = flag("no-clobber");
        // Backspaces and a line redrawn in place make sense only on a terminal.
        const bool terminal = isatty(STDOUT_FILENO) == 1 && options.display != "terminal";
        run_options.feedback = !terminal || flag("quiet") ? ostrxfr::Feedback::None : ostrxfr::Feedback::Progress;
    };
    auto program = [exe_folder, &run_options](pc::Machine& machine, const std::vector<std::string>& args) {
        // Chosen (and the fallback folder made) only when the program runs, not for --help.
        const pc::host::WritableFolder folder = pc::host::program_folder(exe_folder, "ostrxfr", read_env);
        ostrxfr::ProgramPaths paths{folder.path, ostrxfr::working_directory(machine.dos())};
        if (folder.fallback) paths.program_dir_note = "the program's own folder is not writable";
        return ostrxfr::program_main(machine, args, paths, run_options);
    };
    auto peers = [](int, const pc::host::HostOptions& options) -> std::unique_ptr<pc::PeerCore> {
        peers::olnk::OlnkConfig config;
        config.record_requests = false;
        const auto root = options.extra.find("sim-root");
        config.root = root != options.extra.end() ? root->second : pc::host::shared_data_path("handheld");
        std::error_code ec;
        if (!std::filesystem::is_directory(config.root, ec))
            throw std::runtime_error("the simulated handheld's folder " + config.root + " does not exist (--sim-root)");
        return std::make_unique<peers::olnk::OlnkPeer>(config);
    };
    return pc::host::host_main(argc, argv, info, program, peers, setup);
}
