// A whole quendal run against the simulated receiver on a null-modem cable, on the virtual
// clock: start-up, Home and the screens as the dispatcher runs them. Keys are given only when a screen or box waits for one (not while start-up runs):
//   "Esc", "Enter", "3" ...   a key
//   "@1500"                   let 1.5 s of program time pass at this wait
//   "do:NAME"                 run the action NAME (on the App) at this wait, before the screen
//                             is looked at and the next key is given
//   "!Esc"                    a key given even while start-up runs (at its next look)
// When the keys have run out at a wait, the run ends with status 3.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/app/app.h"
#include "quendal/app/program.h"
#include "quendal/receiver/receiver.h"
#include "quendal/ui/font.h"
#include "tests/support/glyphs.h"
#include "tests/support/sim_bench.h"

namespace quendal_test {

constexpr int kKeysRanOut = 3;

struct Wait {
    std::vector<std::string> text;  // the 30 x 8 text grid
    quendal::ScreenId top = 0;      // what was in front
    std::int32_t ms = 0;            // program time
    std::size_t received = 0;       // sentences the receiver had got by then
    std::vector<std::string> half;  // the grid read 4 pixels to the right: box lines centred
                                    // on a half cell
    pc::Surface surface;
};

// The text of every row of `text` and `half` together, to look for a box's line.
inline bool shows(const Wait& w, std::string_view line) {
    for (const auto* grid : {&w.text, &w.half})
        for (const auto& r : *grid)
            if (r.find(line) != std::string::npos) return true;
    return false;
}

class ScreenRun : public quendal_test::SimBench {
public:
    explicit ScreenRun(peers::receiver::SimConfig config = {}, const std::string& tag = "screens")
        : SimBench(std::move(config), tag) {}

    // Once start-up is over, sentences the screens send whose text begins with a prefix in
    // `failing` are not sent: the send reports 105.
    std::vector<std::string> failing;

    // Runs the program; `after_startup` runs once the start-up steps are done.
    int run(std::function<void(quendal::App&)> after_startup) {
        quendal::RunHooks hooks;
        hooks.after_startup = std::move(after_startup);
        return run(std::move(hooks));
    }
    int run(quendal::RunHooks hooks = {}) {
        if (sample_screens) start_sampling();
        std::deque<std::string> pending(keys.begin(), keys.end());
        std::optional<std::int64_t> let_pass_until;
        auto user_after = hooks.after_startup;
        hooks.after_startup = [this, user_after](quendal::App& a) {
            app = &a;
            if (!a.send_override) {
                // From here on the screens' sends pass through `failing`.
                a.send_override = [this, &a](std::string_view s) -> int {
                    for (const auto& f : failing)
                        if (s.starts_with(f)) return quendal::kNotSent;
                    return a.receiver->send_sentence(s);
                };
            }
            if (user_after) user_after(a);
        };
        machine.keyboard().on_waiting_for_key = [this, &pending, &let_pass_until] {
            if (!app) return;
            const quendal::ScreenId top = quendal::top_screen(*app);
            if (top == quendal::Screen::Startup || top == quendal::Screen::ProgressShown) {
                if (top == quendal::Screen::Startup && machine.video().surface().version() != startup_version) {
                    startup_version = machine.video().surface().version();
                    startup_screen = screen_text();
                }
                if (!pending.empty() && pending.front().starts_with("!")) {
                    machine.keyboard().push(*pc::key_from_name(pending.front().substr(1)));
                    pending.pop_front();
                }
                return;
            }
            while (!pending.empty() && (pending.front().starts_with("@") || pending.front().starts_with("do:"))) {
                if (pending.front().starts_with("do:")) {
                    const std::string name = pending.front().substr(3);
                    pending.pop_front();
                    auto it = actions.find(name);
                    ASSERT_NE(it, actions.end()) << name;
                    it->second(*app);
                    continue;
                }
                if (!let_pass_until) let_pass_until = machine.now() + std::atoll(pending.front().c_str() + 1) * 1000;
                if (machine.now() < *let_pass_until) return;
                let_pass_until.reset();
                pending.pop_front();
            }
            waits.push_back({screen_text(), quendal::top_screen(*app), machine.elapsed_ms(), sim->received().size(),
                             half_cell_text(), machine.video().surface()});
            if (pending.empty()) pc::terminate_process(kKeysRanOut);
            std::string name = pending.front();
            pending.pop_front();
            if (name.starts_with("!")) name = name.substr(1);
            const auto key = pc::key_from_name(name);
            ASSERT_TRUE(key) << name;
            machine.keyboard().push(*key);
        };
        const pc::ProgramMain main = [hooks](pc::Machine& m, const std::vector<std::string>& a) {
            return quendal::program_main(m, a, hooks);
        };
        status = pc::run(machine, main, {});
        stop_sampling = true;
        machine.keyboard().on_waiting_for_key = nullptr;
        app = nullptr;
        return status;
    }

    // Looks at the line and the screen every 50 ms of program time.
    void start_sampling() {
        machine.scheduler().schedule_at(machine.now() + 50 * pc::kMicrosPerMs, [this] {
            if (pc::Uart* u = machine.uart(1); u && (u->mcr() & 0x01)) dtr_seen = true;
            if (machine.video().surface().version() != sampled_version && frames.size() < 5000) {
                sampled_version = machine.video().surface().version();
                frames.push_back(machine.video().surface());
            }
            if (!stop_sampling) start_sampling();
        });
    }

    std::vector<std::string> screen_text() {
        return pc::read_text_grid(machine.video().surface(), quendal::program_font());
    }
    std::vector<std::string> half_cell_text() {
        const pc::Surface& now = machine.video().surface();
        pc::Surface shifted;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 240; ++x) shifted.set_pixel(x, y, now.pixel(x + 4, y));
        return pc::read_text_grid(shifted, quendal::program_font());
    }

    // Files of drive C: made to order.
    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream out(drive_c / name, std::ios::binary);
        out << bytes;
    }
    void use_shipped_script() {
        std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "data/drive_c/QUENDAL2.cfg",
                                   drive_c / "QUENDAL2.cfg", std::filesystem::copy_options::overwrite_existing);
    }

    // Hands a command to the simulated receiver as if it had come over the cable.
    void tell_receiver(const std::string& body) {
        const std::string line = body + "\r\n";
        sim->on_bytes(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), machine.elapsed_ms());
        peer->reschedule();
    }

    // The sentences the receiver got (without checksums), from sentence `from` on.
    std::vector<std::string> received_bodies(std::size_t from = 0) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < sim->received().size(); ++i) out.push_back(sim->received()[i].body);
        return out;
    }
    // Those that begin with `prefix`.
    std::vector<std::string> received_starting(std::string_view prefix, std::size_t from = 0) const {
        std::vector<std::string> out;
        for (const auto& b : received_bodies(from))
            if (b.starts_with(prefix)) out.push_back(b);
        return out;
    }
    // The last wait with `top` in front.
    const Wait* last_wait_on(quendal::ScreenId top) const {
        for (auto it = waits.rbegin(); it != waits.rend(); ++it)
            if (it->top == top) return &*it;
        return nullptr;
    }
    // The waits with `top` in front.
    std::vector<const Wait*> waits_on(quendal::ScreenId top) const {
        std::vector<const Wait*> out;
        for (const auto& w : waits)
            if (w.top == top) out.push_back(&w);
        return out;
    }

    quendal::App* app = nullptr;  // while the program runs (after its start-up steps)
    std::vector<std::string> keys;
    std::map<std::string, std::function<void(quendal::App&)>> actions;
    std::vector<Wait> waits;
    std::vector<std::string> startup_screen;  // the start-up screen as last seen between steps
    std::uint64_t startup_version = 0;
    bool sample_screens = false;      // sample the line and the screen while it runs:
    bool dtr_seen = false;            //   DTR was ever raised
    std::vector<pc::Surface> frames;  //   the screen each time it had changed
    std::uint64_t sampled_version = 0;
    bool stop_sampling = false;
    int status = -1;
};

// Row `row` of a text grid, without trailing blanks.
inline std::string row_text(const std::vector<std::string>& text, int row) {
    std::string r = text.at(static_cast<std::size_t>(row));
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}
// The value cells of a row: columns 0 to 27 (the status column is not the screen's).
inline std::string work_cells(const std::vector<std::string>& text, int row) {
    std::string r = text.at(static_cast<std::size_t>(row)).substr(0, 28);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

// True when `text` is drawn with the program's font with its first cell at (x, y).
inline bool shows_text_at(const pc::Surface& surface, int x, int y, std::string_view text) {
    return text_on(surface, x, y, text);
}
// A line centred on the display as boxes draw them (x = 120 - 4 n).
inline bool shows_centred(const pc::Surface& surface, int y, std::string_view text) {
    return centred_on(surface, y, text);
}
// A frame that shows the centred line at y.
inline bool any_frame_shows(const std::vector<pc::Surface>& frames, int y, std::string_view text) {
    for (const auto& f : frames)
        if (shows_centred(f, y, text)) return true;
    return false;
}
inline bool row_has(const std::vector<std::string>& text, int row, const std::string& what) {
    return text.at(static_cast<std::size_t>(row)).find(what) != std::string::npos;
}

}  // namespace quendal_test
