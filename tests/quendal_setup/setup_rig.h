// The whole-run rig for the start-up tests: the screens' rig with the line and the screen
// sampled as it runs, and files of drive C: made to order.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/glyphs.h"
#include "tests/support/screen_run.h"

namespace quendal_setup_test {

using quendal_test::kKeysRanOut;
using quendal_test::Wait;

class SetupRun : public quendal_test::ScreenRun {
public:
    explicit SetupRun(peers::receiver::SimConfig config = {}) : ScreenRun(std::move(config), "setup") {
        sample_screens = true;
    }

    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream out(drive_c / name, std::ios::binary);
        out << bytes;
    }
    void use_shipped_script() {
        std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "data/drive_c/QUENDAL2.cfg",
                                   drive_c / "QUENDAL2.cfg", std::filesystem::copy_options::overwrite_existing);
    }

    // The last sampled frame before the home screen came.
    const pc::Surface& last_startup_frame() const {
        for (std::size_t i = frames.size(); i-- > 0;)
            if (pc::read_text_grid(frames[i], quendal::program_font())[6].starts_with("QUENDAL2")) return frames[i];
        return frames.front();
    }
};

// True when `text` is drawn with the program's font with its first cell at (x, y).
inline bool shows_text_at(const pc::Surface& surface, int x, int y, std::string_view text) {
    return quendal_test::text_on(surface, x, y, text);
}
// A line centred on the display as boxes draw them (x = 120 - 4 n).
inline bool shows_centred(const pc::Surface& surface, int y, std::string_view text) {
    return quendal_test::centred_on(surface, y, text);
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
