// A whole quendal run against the simulated receiver on an in-process cable, on the virtual
// clock. Keys are given only when the program really waits for one (a screen or a box in
// front, not the start-up sequence looking for Esc between its steps):
//   "Esc", "Enter", "F4", "3" ...  a key
//   "@1500"                         let 1.5 s pass at this wait before the next key
//   "!Esc"                          a key given even while start-up runs (at its next look)
// When the keys have run out at a wait, the run ends with status 3.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/sim_bench.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/app/app.h"
#include "quendal/app/program.h"
#include "quendal/receiver/receiver.h"
#include "quendal/ui/font.h"

namespace quendal_setup_test {

constexpr int kKeysRanOut = 3;

struct Wait {
    std::vector<std::string> text;   // the 30 x 8 text grid
    quendal::ScreenId top = 0;       // what was in front
    pc::Surface surface;
    std::int32_t ms = 0;             // program time
};

class SetupRun : public quendal_test::SimBench {
public:
    explicit SetupRun(peers::receiver::SimConfig config = {}) : SimBench(std::move(config), "setup") {}

    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream out(drive_c / name, std::ios::binary);
        out << bytes;
    }
    void use_shipped_script() {
        std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "data/drive_c/QUENDAL2.cfg",
                                   drive_c / "QUENDAL2.cfg", std::filesystem::copy_options::overwrite_existing);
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

    int run(quendal::RunHooks hooks = {}) {
        start_sampling();
        std::deque<std::string> pending(keys.begin(), keys.end());
        std::optional<std::int64_t> let_pass_until;
        auto user_after = hooks.after_startup;
        hooks.after_startup = [this, user_after](quendal::App& a) {
            app = &a;
            if (user_after) user_after(a);
        };
        machine.keyboard().on_waiting_for_key = [this, &pending, &let_pass_until] {
            if (!app) return;
            const quendal::ScreenId top = quendal::top_screen(*app);
            const bool starting = top == quendal::Screen::Startup || top == quendal::Screen::ProgressShown;
            if (starting) {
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
            while (!pending.empty() && pending.front().starts_with("@")) {
                if (!let_pass_until) let_pass_until = machine.now() + std::atoll(pending.front().c_str() + 1) * 1000;
                if (machine.now() < *let_pass_until) return;
                let_pass_until.reset();
                pending.pop_front();
            }
            waits.push_back({screen_text(), top, machine.video().surface(), machine.elapsed_ms()});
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

    // The last sampled frame before the home screen came.
    const pc::Surface& last_startup_frame() const {
        for (std::size_t i = frames.size(); i-- > 0;)
            if (pc::read_text_grid(frames[i], quendal::program_font())[6].starts_with("QUENDAL2")) return frames[i];
        return frames.front();
    }
    std::vector<std::string> screen_text() { return pc::read_text_grid(machine.video().surface(), quendal::program_font()); }

    // The sentences the receiver got, without checksums.
    std::vector<std::string> received_bodies() const {
        std::vector<std::string> out;
        for (const auto& r : sim->received()) out.push_back(r.body);
        return out;
    }

    quendal::App* app = nullptr;   // while the program runs (after its start-up steps)
    std::vector<std::string> keys;
    std::vector<Wait> waits;
    std::vector<std::string> startup_screen;   // the start-up screen as last seen between steps
    std::uint64_t startup_version = 0;
    bool dtr_seen = false;                     // DTR was ever raised
    std::vector<pc::Surface> frames;           // the screen each time it had changed (sampled)
    std::uint64_t sampled_version = 0;
    bool stop_sampling = false;
    int status = -1;
};

// True when `text` is drawn with the program's font with its first cell at (x, y).
inline bool shows_text_at(const pc::Surface& surface, int x, int y, std::string_view text) {
    static const pc::FontRows font = quendal::program_font();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& rows = font[static_cast<unsigned char>(text[i])];
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (surface.pixel(x + 8 * static_cast<int>(i) + c, y + r) != (((rows[static_cast<std::size_t>(r)] >> (7 - c)) & 1) != 0))
                    return false;
    }
    return true;
}
// A line centred on the display as boxes draw them (x = 120 - 4 n).
inline bool shows_centred(const pc::Surface& surface, int y, std::string_view text) {
    return shows_text_at(surface, 120 - 4 * static_cast<int>(text.size()), y, text);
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

}  // namespace quendal_setup_test
