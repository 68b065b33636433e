// The bench a whole quendal run stands on: a machine on the virtual clock, a temporary C:
// holding the shipped language file, and the simulated receiver on COM2 over a null-modem
// cable. Runs that drive the program derive from it.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>

#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/ui/font.h"

namespace quendal_test {

// Passes everything to the receiver and keeps every byte it was given, as it came off the
// cable (the receiver itself frames on CR as well as LF, so a lost LF would not show there).
class HeardTap final : public pc::PeerCore {
public:
    explicit HeardTap(pc::PeerCore& inner) : inner_(inner) {}
    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override {
        heard.append(bytes.begin(), bytes.end());
        inner_.on_bytes(bytes, now_ms);
    }
    void on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) override { inner_.on_modem_lines(dtr, rts, now_ms); }
    std::optional<std::int64_t> next_wakeup() const override { return inner_.next_wakeup(); }
    void on_wakeup(std::int64_t now_ms) override { inner_.on_wakeup(now_ms); }
    void on_output_drained(std::int64_t now_ms) override { inner_.on_output_drained(now_ms); }
    std::string heard;

protected:
    void on_attached() override { inner_.attach(out()); }

private:
    pc::PeerCore& inner_;
};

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
        std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "data/drive_c/vidav.lan",
                                   drive_c / "vidav.lan");
        cable = &machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        sim = &machine.adopt(std::make_unique<peers::receiver::SimReceiver>(std::move(config)));
        tap = &machine.adopt(std::make_unique<HeardTap>(*sim));
        peer =
            &machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable->b(), *tap));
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
    HeardTap* tap = nullptr;
    pc::InProcessPeer* peer = nullptr;
};

}  // namespace quendal_test
