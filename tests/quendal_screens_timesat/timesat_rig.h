// One App without the dispatcher for the satellite and date-time screens: the virtual clock,
// the shipped texts, a receiver link with nothing at its end, the tick handler installed, and
// sentences caught on their way out (or refused, to act out a failing link). Keys are fed one
// at a time whenever the program waits.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "pc/host/key_script.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "pc/video.h"
#include "quendal/app/app.h"
#include "quendal/ui/font.h"
#include "peers/receiver/sim_receiver.h"
#include "tests/support/glyphs.h"

namespace timesat_test {

struct Wait {
    quendal::ScreenId top;
    std::vector<std::string> text;   // 8 rows of 30 characters
    std::int32_t at_ms;
    std::size_t sent_before;         // sentences sent by then
    pc::Surface surface;
};

using quendal_test::centred_on;
using quendal_test::glyph_on;
using quendal_test::text_on;

class Rig {
public:
    Rig() : app(machine, catching_hooks()) {
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().map_drive('C', std::string(SOURCE_ROOT) + "/data/drive_c");
        machine.dos().set_start_time(1700000000);   // 2023-11-14 22:13:20
        machine.video().set_text_font(quendal::program_font());
        machine.console().capture(true);
        machine.set_time_limit(600 * pc::kMicrosPerSecond);
        quendal::set_display_font(app.display, quendal::program_font());
        EXPECT_TRUE(app.messages.allocate(machine.dos()));
        EXPECT_EQ(quendal::load_messages(machine.dos(), app.messages, 1), quendal::kLanguageLoaded);
        app.receiver = std::make_unique<quendal::Receiver>(machine, 1);
        app.receiver->set_listener(app.receiver_listener);
    }

    // Runs `body` as the program with the tick handler in place; 0 when the body returned,
    // 3 when it waited with no keys left. A key "@<ms>" lets that much time pass first.
    int run(const std::function<void()>& body) {
        pc::host::KeyScript no_keys(machine, {});
        machine.keyboard().attach(no_keys);
        machine.keyboard().attach(no_typing_);
        std::int64_t idle_until = -1;
        machine.keyboard().on_waiting_for_key = [this, &idle_until] {
            record_wait();
            if (on_wait) on_wait();
            if (keys.empty()) {
                machine.keyboard().detach(no_typing_);   // nothing more: the run ends here
                return;
            }
            if (keys.front().rfind("@", 0) == 0) {
                if (idle_until < 0) idle_until = machine.elapsed_ms() + std::stoll(keys.front().substr(1));
                if (machine.elapsed_ms() < idle_until) return;
                idle_until = -1;
                keys.pop_front();
                if (keys.empty() || keys.front().rfind("@", 0) == 0) return;
            }
            const auto key = pc::key_from_name(keys.front());
            keys.pop_front();
            if (key) machine.keyboard().push(*key);
        };
        const int status = pc::run(machine, [&](pc::Machine&, const std::vector<std::string>&) {
            quendal::install_tick_handler(app);
            if (sim) {
                quendal::LinkPort& link = app.receiver->link();
                link.link_install();
                link.link_set_line();
                link.link_rts_on();
            }
            body();
            return 0;
        }, {});
        machine.keyboard().on_waiting_for_key = nullptr;
        machine.keyboard().detach(no_typing_);
        machine.keyboard().detach(no_keys);
        return status;
    }

    // The simulated receiver at the end of the link; sentences then go out over the line.
    peers::receiver::SimReceiver& attach_sim(peers::receiver::SimConfig config = {}) {
        pc::NullModem& cable = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        sim = &machine.adopt(std::make_unique<peers::receiver::SimReceiver>(std::move(config)));
        peer = &machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), cable.b(), *sim));
        machine.install_uart(1, &cable.a());
        app.send_override = {};
        return *sim;
    }
    // Bodies of the sentences the simulator received that begin with `prefix`.
    std::vector<std::string> received(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& r : sim->received())
            if (r.body.rfind(prefix, 0) == 0) out.push_back(r.body);
        return out;
    }

    std::vector<std::string> text() { return pc::read_text_grid(machine.video().surface(), quendal::program_font()); }
    const pc::Surface& surface() { return machine.video().surface(); }
    quendal::ReceiverState& state() { return app.receiver->state(); }
    // Whether any wait showed `line` centred in the first line of a one-line box.
    bool notice_shown(std::string_view line) const {
        for (const Wait& w : waits)
            if (w.top == quendal::Screen::MessageBoxShown && centred_on(w.surface, 8, line)) return true;
        return false;
    }
    std::size_t count_sent(std::string_view prefix) const {
        std::size_t n = 0;
        for (const std::string& s : sent) n += s.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

private:
    quendal::RunHooks catching_hooks() {
        quendal::RunHooks hooks;
        hooks.send = [this](std::string_view s) {
            sent.emplace_back(s);
            return refuse && refuse(s) ? 105 : 0;
        };
        return hooks;
    }
    struct NoTyping final : pc::KeySource {
        std::optional<pc::KeyPress> poll_key() override { return std::nullopt; }
    };
    NoTyping no_typing_;
    // A wait is kept when the display or what is in front changed since the last one.
    void record_wait() {
        Wait w{app.screens.top(), text(), machine.elapsed_ms(), sent.size(), machine.video().surface()};
        if (!waits.empty() && waits.back().top == w.top && waits.back().surface == w.surface) return;
        waits.push_back(std::move(w));
    }

public:
    std::vector<std::string> sent;                     // declared before the app
    std::function<bool(std::string_view)> refuse;      // sentences the link refuses
    pc::Machine machine;
    quendal::App app;
    std::deque<std::string> keys;
    std::vector<Wait> waits;
    std::function<void()> on_wait;
    peers::receiver::SimReceiver* sim = nullptr;
    pc::InProcessPeer* peer = nullptr;
};

}  // namespace timesat_test
