// One App without the dispatcher, for the screens, boxes, key readers and sentence handlers:
// a machine on the virtual clock, drive C: on the shipped data (texts loaded), the receiver
// link with nothing at its end, the tick handler in place, a speaker that records, and the
// sentences the code sends caught on their way out (or refused, to act out a failing link).
// Keys are fed one at a time whenever the code under test waits for one (never while a note
// sounds); a key "@<ms>" lets that much time pass first.
//
//   AppRig rig;
//   rig.keys = {"Down", "Enter"};
//   rig.run([&] { quendal::fix_mode_screen(rig.app); });
//   rig.sent                    // what went to the receiver
//   rig.waits.back().text       // the screen at the last wait
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/key_script.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "pc/speaker.h"
#include "pc/video.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/app/app.h"
#include "quendal/ui/font.h"
#include "tests/support/glyphs.h"

namespace quendal_test {

struct AppWait {
    quendal::ScreenId top;
    std::vector<std::string> text;  // 8 rows of 30 characters
    pc::Surface surface;
    std::int32_t at_ms;
    std::size_t sent_before;  // sentences sent by then
};

class AppRig {
public:
    static constexpr int kKeysRanOut = 3;

    AppRig() : app(machine, catching_hooks()) {
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().map_drive('C', std::string(SOURCE_ROOT) + "/data/drive_c");
        machine.dos().set_start_time(1700000000);  // 2023-11-14 22:13:20
        machine.video().set_text_font(quendal::program_font());
        machine.console().capture(true);
        machine.set_time_limit(600 * pc::kMicrosPerSecond);
        auto recorder = std::make_unique<pc::SpeakerRecorder>();
        speaker = recorder.get();
        machine.speaker().set_backend(std::move(recorder));
        quendal::set_display_font(app.display, quendal::program_font());
        EXPECT_TRUE(app.messages.allocate(machine.dos()));
        EXPECT_EQ(quendal::load_messages(machine.dos(), app.messages, 1), quendal::kLanguageLoaded);
        app.receiver = std::make_unique<quendal::Receiver>(machine, 1);
        app.receiver->set_listener(app.receiver_listener);
    }

    // Runs `body` as the program (with the tick handler in place unless `tick_handler` is
    // off). The exit status: 0 when the body returned, kKeysRanOut when it waited with no keys
    // left and `end_when_keys_run_out` holds.
    int run(const std::function<void()>& body) {
        pc::host::KeyScript no_keys(machine, {});
        machine.keyboard().attach(no_keys);
        machine.keyboard().attach(no_typing_);  // waiting on with no keys left is allowed
        std::int64_t idle_until = -1;
        bool key_given = true;
        machine.keyboard().on_waiting_for_key = [this, &idle_until, &key_given] {
            if ((machine.speaker().port61() & 0x03) == 0x03) return;  // inside a note
            record_wait(key_given);
            key_given = false;
            if (on_wait) on_wait();
            if (!keys.empty() && keys.front().starts_with("@")) {
                if (idle_until < 0) idle_until = machine.elapsed_ms() + std::stoll(keys.front().substr(1));
                if (machine.elapsed_ms() < idle_until) return;
                idle_until = -1;
                keys.pop_front();
                if (keys.empty() || keys.front().starts_with("@")) return;
            }
            if (keys.empty()) {
                if (end_when_keys_run_out) pc::terminate_process(kKeysRanOut);
                return;
            }
            const auto key = pc::key_from_name(keys.front());
            keys.pop_front();
            if (key) machine.keyboard().push(*key);
            key_given = true;
        };
        const int status = pc::run(
            machine,
            [&](pc::Machine&, const std::vector<std::string>&) {
            if (tick_handler) quendal::install_tick_handler(app);
            if (sim) {
                quendal::LinkPort& link = app.receiver->link();
                link.link_install();
                link.link_set_line();
                link.link_rts_on();
            }
            body();
            return 0;
            },
            {});
        machine.keyboard().on_waiting_for_key = nullptr;
        machine.keyboard().detach(no_typing_);
        machine.keyboard().detach(no_keys);
        return status;
    }

    // The simulated receiver at the end of the link; sentences then go out over the line.
    peers::receiver::SimReceiver& attach_sim(peers::receiver::SimConfig config = {}) {
        pc::NullModem& cable = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        sim = &machine.adopt(std::make_unique<peers::receiver::SimReceiver>(std::move(config)));
        peer =
            &machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable.b(), *sim));
        machine.install_uart(1, &cable.a());
        app.send_override = {};
        return *sim;
    }
    // Bodies of the sentences the simulator received that begin with `prefix`.
    std::vector<std::string> received(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& r : sim->received())
            if (r.body.starts_with(prefix)) out.push_back(r.body);
        return out;
    }

    std::vector<std::string> text() { return pc::read_text_grid(machine.video().surface(), quendal::program_font()); }
    pc::Surface& surface() { return machine.video().surface(); }
    quendal::ReceiverState& state() { return app.receiver->state(); }
    // Whether any wait showed `line` centred in the first line of a one-line box.
    bool notice_shown(std::string_view line) const {
        for (const AppWait& w : waits)
            if (w.top == quendal::Screen::MessageBoxShown && centred_on(w.surface, 8, line)) return true;
        return false;
    }
    std::size_t count_sent(std::string_view prefix) const {
        std::size_t n = 0;
        for (const std::string& s : sent) n += s.starts_with(prefix) ? 1 : 0;
        return n;
    }
    // Frequencies of the notes played so far.
    std::vector<double> tones() const {
        std::vector<double> out;
        for (const auto& n : speaker->notes()) out.push_back(n.frequency_hz);
        return out;
    }
    // Whether the 8 x 8 glyph of `c` is drawn at (x, y).
    bool glyph_at(int x, int y, unsigned char c) { return glyph_on(surface(), x, y, c); }

private:
    quendal::RunHooks catching_hooks() {
        quendal::RunHooks hooks;
        hooks.send = [this](std::string_view s) {
            sent.emplace_back(s);
            return refuse && refuse(s) ? 105 : 0;
        };
        return hooks;
    }
    // A keyboard nobody types on.
    struct NoTyping final : pc::KeySource {
        std::optional<pc::KeyPress> poll_key() override { return std::nullopt; }
    };
    NoTyping no_typing_;
    // Every wait after a key is kept; of the waits between keys (time let pass), those where the
    // display or what is in front changed.
    void record_wait(bool after_key) {
        AppWait w{app.screens.top(), text(), machine.video().surface(), machine.elapsed_ms(), sent.size()};
        if (!after_key && !waits.empty() && waits.back().top == w.top && waits.back().surface == w.surface) return;
        waits.push_back(std::move(w));
    }

public:
    std::vector<std::string> sent;                 // declared before the app
    std::function<bool(std::string_view)> refuse;  // sentences the link refuses (the send gives 105)
    pc::Machine machine;
    pc::SpeakerRecorder* speaker = nullptr;
    quendal::App app;
    std::deque<std::string> keys;
    std::vector<AppWait> waits;
    std::function<void()> on_wait;
    bool tick_handler = true;           // install the program's tick handler before the body
    bool end_when_keys_run_out = true;  // else the code under test waits on (on_wait may add keys)
    peers::receiver::SimReceiver* sim = nullptr;
    pc::InProcessPeer* peer = nullptr;
};

// Tone of a table frequency as the timer makes it from the program's divisor.
inline double pit_tone(int hz) { return pc::Speaker::kPitHz / static_cast<double>(1198180 / hz); }

}  // namespace quendal_test
