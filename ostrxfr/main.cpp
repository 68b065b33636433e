// ostrxfr on Linux: the virtual PC's COM1..COM4 are host serial devices (or the simulated
// handheld), DOS paths are host paths, and the program directory is the executable's folder,
// or the user's configuration folder when that one cannot be written.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ostrxfr/frontend/app.h"
#include "pc/host/data_paths.h"
#include "pc/host/host_main.h"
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
    info.extra.push_back({"sim-root", "DIR", "folder the simulated handheld (--comN=sim) serves as its drives",
                          pc::host::shared_data_path("handheld")});
    info.help_epilogue =
        "ESC aborts a transfer. Examples:\n"
        "  ostrxfr --com1=sim /DIR /FREE\n"
        "  ostrxfr --com1=/dev/ttyUSB0 /TX=*.DAT\n";
    return info;
}

}  // namespace

int main(int argc, char** argv) {
    const pc::host::ProgramInfo info = program_info();
    const std::string exe_folder = pc::host::executable_folder();
    auto program = [exe_folder](pc::Machine& machine, const std::vector<std::string>& args) {
        // Chosen (and the fallback folder made) only when the program runs, not for --help.
        const pc::host::WritableFolder folder = pc::host::program_folder(exe_folder, "ostrxfr", read_env);
        ostrxfr::ProgramPaths paths{folder.path, ostrxfr::working_directory(machine.dos())};
        if (folder.fallback) paths.program_dir_note = "the program's own folder is not writable";
        return ostrxfr::program_main(machine, args, paths);
    };
    auto peers = [](int, const pc::host::HostOptions& options) -> std::unique_ptr<pc::PeerCore> {
        peers::olnk::OlnkConfig config;
        const auto root = options.extra.find("sim-root");
        config.root = root != options.extra.end() ? root->second : pc::host::shared_data_path("handheld");
        std::error_code ec;
        if (!std::filesystem::is_directory(config.root, ec))
            throw std::runtime_error("the simulated handheld's folder " + config.root + " does not exist (--sim-root)");
        return std::make_unique<peers::olnk::OlnkPeer>(config);
    };
    return pc::host::host_main(argc, argv, info, program, peers);
}
