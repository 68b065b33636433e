// ostrxfr on Linux: the virtual PC's COM1..COM4 are host serial devices (or the simulated
// handheld), DOS paths are host paths, and the program directory is the executable's folder.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "ostrxfr/frontend/app.h"
#include "pc/host/host_main.h"
#include "pc/machine.h"
#include "peers/olnk/olnk_peer.h"

namespace {

std::string executable_folder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return {};
    return exe.parent_path().string() + "/";
}

pc::host::ProgramInfo program_info() {
    pc::host::ProgramInfo info;
    info.name = "ostrxfr";
    info.version = "2.00";
    info.summary = "Moves files to and from the handheld over a serial cable.";
    info.usage = "[/switch ...]   (ostrxfr /? lists the switches)";
    info.default_com = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    info.native_dos = true;
    info.default_display = "none";
    info.ctrl_c_is_a_key = true;   // Ctrl-C does nothing; ESC aborts
    info.has_display = false;
    info.extra.push_back({"sim-root", "DIR", "folder the simulated handheld (--comN=sim) serves as its drives",
                          "data/handheld"});
    info.help_epilogue =
        "ESC aborts a transfer. Examples:\n"
        "  ostrxfr --com1=sim /DIR /FREE\n"
        "  ostrxfr --com1=/dev/ttyUSB0 /TX=*.DAT\n";
    return info;
}

}  // namespace

int main(int argc, char** argv) {
    const pc::host::ProgramInfo info = program_info();
    const std::string program_dir = executable_folder();
    auto program = [program_dir](pc::Machine& machine, const std::vector<std::string>& args) {
        return ostrxfr::program_main(machine, args,
                                     ostrxfr::ProgramPaths{program_dir, ostrxfr::working_directory(machine.dos())});
    };
    auto peers = [](int, const pc::host::HostOptions& options) -> std::unique_ptr<pc::PeerCore> {
        peers::olnk::OlnkConfig config;
        const auto root = options.extra.find("sim-root");
        config.root = root != options.extra.end() ? root->second : "data/handheld";
        return std::make_unique<peers::olnk::OlnkPeer>(config);
    };
    return pc::host::host_main(argc, argv, info, program, peers);
}
