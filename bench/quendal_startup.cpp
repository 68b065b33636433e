// How long quendal's start-up takes on the virtual clock against the simulated receiver at
// 9600 baud, from the program's start to the home screen waiting for its first key, and how
// that compares with the time the bytes exchanged take on the line alone. A figure, not a test.
#include <cstdio>
#include <memory>
#include <optional>

#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/app/app.h"
#include "quendal/app/program.h"
#include "quendal/ui/font.h"

namespace {

// Filled in one go by the key hook in measure, at the first wait for a key on the home screen;
// times are virtual seconds.
struct Result {
    double home_s = 0.0;
    double navsel_s = 0.0;  // the last command of the sequence heard by the receiver
    std::uint64_t bytes = 0;
    std::uint64_t host_to_receiver = 0;
};

// Each call builds a fresh machine, so its clock reading is the time since the program's start.
// The result stays empty if the program ends, or 120 virtual seconds pass, before the home screen
// waits for a key.
std::optional<Result> measure(std::int64_t reply_delay_ms, const char* drive_c) {
    pc::Machine machine;
    machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
    machine.dos().map_drive('C', drive_c);
    machine.console().capture(true);
    machine.video().set_text_font(quendal::program_font());
    machine.set_time_limit(120 * pc::kMicrosPerSecond);
    peers::receiver::SimConfig config;
    config.reply_delay_ms = reply_delay_ms;
    auto& cable = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
    auto& sim = machine.adopt(std::make_unique<peers::receiver::SimReceiver>(config));
    machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable.b(), sim));
    machine.install_uart(1, &cable.a());

    // Null until start-up is over, which lets the key hook ignore earlier waits.
    quendal::App* app = nullptr;
    std::optional<Result> result;
    quendal::RunHooks hooks;
    hooks.after_startup = [&app](quendal::App& a) { app = &a; };
    machine.keyboard().on_waiting_for_key = [&] {
        // Waits on other screens are passed over too; the program simply goes on.
        if (!app || quendal::top_screen(*app) != quendal::Screen::Home) return;
        Result r;
        r.home_s = static_cast<double>(machine.now()) / pc::kMicrosPerSecond;
        r.bytes = cable.counters().sent;
        for (const auto& s : sim.received()) {
            // Each sentence counts two bytes more than its text: a text of 10 characters adds 12.
            r.host_to_receiver += s.text.size() + 2;
            // Each match overwrites the one before, so the last NAVSEL counts; with none the time
            // stays 0.
            if (s.keyword == "NAVSEL") r.navsel_s = static_cast<double>(s.time_ms) / 1000.0;
        }
        // Stored before the program is ended from inside its own key wait; pc::run then returns
        // and measure hands the result on.
        result = r;
        pc::terminate_process(0);
    };
    pc::run(machine,
            [hooks](pc::Machine& m, const std::vector<std::string>& a) { return quendal::program_main(m, a, hooks); },
            {});
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const char* drive_c = argc > 1 ? argv[1] : "data/drive_c";
    std::printf("start-up to the home screen, virtual clock, simulated receiver at 9600 baud\n");
    // The second pass, with no reply delay, shows what remains when the receiver answers at once.
    // A failed pass ends the program with 1.
    for (std::int64_t delay : {20, 0}) {
        const auto r = measure(delay, drive_c);
        if (!r) {
            std::printf("  reply delay %2lld ms: the home screen was not reached (is %s the drive C: folder?)\n",
                        static_cast<long long>(delay), drive_c);
            return 1;
        }
        // Ten bits a character at 9600 baud make 960 bytes a second: 1920 bytes are 2 s of line
        // time, and a home screen after 3 s would give a ratio of 1.50.
        const double line_s = static_cast<double>(r->bytes) * 10.0 / 9600.0;
        std::printf(
            "  reply delay %2lld ms: home after %.3f s (last command at the receiver after %.3f s, then the "
            "start-up melody); %llu bytes on the line (%llu to the receiver) = %.3f s of line time; "
            "ratio %.2f (%.2f without the melody)\n",
            static_cast<long long>(delay), r->home_s, r->navsel_s, static_cast<unsigned long long>(r->bytes),
            static_cast<unsigned long long>(r->host_to_receiver), line_s, r->home_s / line_s, r->navsel_s / line_s);
    }
    return 0;
}
