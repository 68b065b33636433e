// quendal on this host: host options, the machine, the simulated receiver for --com2=sim.
#include <ctime>
#include <memory>

#include "pc/host/data_paths.h"
#include "pc/host/host_main.h"
#include "pc/machine.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/app/program.h"
#include "quendal/ui/font.h"
#include "suite_version.h"

int main(int argc, char** argv) {
    pc::host::ProgramInfo info;
    info.name = "quendal";
    info.version = SUITE_VERSION;
    info.summary = "handheld terminal for a GPS receiver on a serial cable";
    info.usage = "[1]   (1: the receiver is on COM1; otherwise on COM2)";
    info.default_com = {"", "/dev/ttyS1", "", ""};
    // The sample drive beside the executable: share/quendal/drive_c of the build or install tree.
    info.default_drives = {{'C', pc::host::shared_data_path("drive_c")}};
    info.default_display = "auto";   // the window on a desktop, else this terminal
    info.help_epilogue =
        "Keys: F1 key help, F2 position, F4 power off, Esc back, Enter accept, Del no/delete,\n"
        "      arrows and PgUp/PgDn move, 1-6 open the home screen's groups.\n"
        "      The same keys in the window; closing it, or Ctrl-C, quits (status 130).\n"
        "Example: quendal --com2=sim   (a window on a desktop, else this terminal)\n";

    const pc::host::PeerFactory peers = [](int, const pc::host::HostOptions&) -> std::unique_ptr<pc::PeerCore> {
        // On the host the simulated receiver keeps the real time, as a receiver with a fix does,
        // and watches a sky that moves.
        peers::receiver::SimConfig config;
        config.utc_start = static_cast<std::int64_t>(std::time(nullptr));
        config.moving_constellation = true;   // satellites rise, set and change channel
        return std::make_unique<peers::receiver::SimReceiver>(config);
    };
    const pc::host::MachineSetup setup = [](pc::Machine& machine, const pc::host::HostOptions&) {
        machine.video().set_text_font(quendal::program_font());
    };
    const pc::ProgramMain program = [](pc::Machine& machine, const std::vector<std::string>& args) {
        return quendal::program_main(machine, args);
    };
    return pc::host::host_main(argc, argv, info, program, peers, setup);
}
