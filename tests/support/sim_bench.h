// The bench a whole quendal run stands on: a machine on the virtual clock, a temporary C:
// holding the shipped language file, and the simulated receiver on COM2 over a null-modem
// cable. Runs that drive the program derive from it.
#pragma once
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/ui/font.h"

namespace quendal_test {

class SimBench {
public:
    explicit SimBench(peers::receiver::SimConfig config, const std::string& tag) {
        std::random_device seed;
        drive_c = std::filesystem::temp_directory_path() /
                  ("quendal-" + tag + "-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(drive_c);
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().map_drive('C', drive_c.string());
        machine.dos().set_start_time(1700000000);
        machine.console().capture(true);
        machine.video().set_text_font(quendal::program_font());
        machine.set_time_limit(900 * pc::kMicrosPerSecond);
        std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "data/drive_c/vidav.lan", drive_c / "vidav.lan");
        cable = &machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        sim = &machine.adopt(std::make_unique<peers::receiver::SimReceiver>(std::move(config)));
        peer = &machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable->b(), *sim));
        machine.install_uart(1, &cable->a());
    }
    ~SimBench() {
        std::error_code ec;
        std::filesystem::remove_all(drive_c, ec);
    }
    SimBench(const SimBench&) = delete;
    SimBench& operator=(const SimBench&) = delete;

    pc::Machine machine;
    std::filesystem::path drive_c;
    pc::NullModem* cable = nullptr;
    peers::receiver::SimReceiver* sim = nullptr;
    pc::InProcessPeer* peer = nullptr;
};

}  // namespace quendal_test
