// The program without a receiver, for the dispatcher, the language file and the ways out:
// a machine on the virtual clock, drive C: in a fresh temporary folder, the sentences the
// program sends recorded (or handled by RunHooks::send), keys fed one at a time whenever the
// program waits for one, start-up included, and the screen read back as text with the
// program's font. With the simulated receiver on the cable, take ScreenRun.
//
//   QuendalRun run;
//   run.use_shipped_language_file();
//   run.keys = {"F4", "Del"};
//   int status = run.run();          // what the program's exit status was
//   run.waits[1].text[0]             // row 0 of the screen when the program waited the 2nd time
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pc/host/key_script.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/video.h"
#include "quendal/app/program.h"
#include "quendal/ui/font.h"

namespace quendal_test {

// The screen as it was when the program waited for a key.
struct ScreenAtWait {
    std::vector<std::string> text;  // 8 rows of 30 characters
    pc::Surface surface;
};

class QuendalRun {
public:
    QuendalRun() {
        std::random_device seed;
        drive_c = std::filesystem::temp_directory_path() /
                  ("quendal-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(drive_c);
        machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
        machine.dos().map_drive('C', drive_c.string());
        machine.dos().set_start_time(1700000000);  // 2023-11-14 22:13:20 UTC
        machine.console().capture(true);
        machine.video().set_text_font(quendal::program_font());
        machine.set_time_limit(600 * pc::kMicrosPerSecond);
    }
    ~QuendalRun() {
        std::error_code ec;
        std::filesystem::remove_all(drive_c, ec);
    }
    QuendalRun(const QuendalRun&) = delete;
    QuendalRun& operator=(const QuendalRun&) = delete;

    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream out(drive_c / name, std::ios::binary);
        out << bytes;
    }
    void use_shipped_language_file() {
        std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "data/drive_c/vidav.lan", drive_c / "vidav.lan",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void mark_desktop() { write_file("Desktop.$$$", ""); }

    // Runs the program; keys are fed as it waits, from the first wait on. Unless `hooks.send`
    // is given, the sentences the program sends are recorded in `sent`.
    int run(const std::vector<std::string>& args = {}, quendal::RunHooks hooks = {}) {
        if (!hooks.send)
            hooks.send = [this](std::string_view s) {
                sent.emplace_back(s);
                return 0;
            };
        std::deque<std::string> pending(keys.begin(), keys.end());
        pc::host::KeyScript no_keys(machine, {});
        machine.keyboard().attach(no_keys);  // the run ends when the keys have run out
        machine.keyboard().on_waiting_for_key = [this, &pending] {
            waits.push_back({screen_text(), machine.video().surface()});
            if (pending.empty()) return;
            const auto key = pc::key_from_name(pending.front());
            pending.pop_front();
            if (key) machine.keyboard().push(*key);
        };
        const pc::ProgramMain main = [hooks](pc::Machine& m, const std::vector<std::string>& a) {
            return quendal::program_main(m, a, hooks);
        };
        status = pc::run(machine, main, args);
        machine.keyboard().on_waiting_for_key = nullptr;
        machine.keyboard().detach(no_keys);
        return status;
    }

    std::vector<std::string> screen_text() {
        return pc::read_text_grid(machine.video().surface(), quendal::program_font());
    }
    std::string console() { return machine.console().output(); }

    pc::Machine machine;
    std::filesystem::path drive_c;
    std::vector<std::string> keys;
    std::vector<ScreenAtWait> waits;
    std::vector<std::string> sent;
    int status = -1;
};

// Exit status pc::run gives when the key list ran out while the program waited for a key.
constexpr int kKeysRanOut = 3;

}  // namespace quendal_test
