// A bare run for the toolkit: one App on the virtual clock with messages "M<k>", keys typed one
// at a time whenever the code under test waits for one, and the screen recorded at each wait.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pc/host/key_script.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/video.h"
#include "quendal/app/app.h"
#include "quendal/ui/display.h"
#include "quendal/ui/font.h"

namespace forms_test {

struct Wait {
    std::vector<std::string> text;  // 8 rows of 30 characters
    pc::Surface surface;
    quendal::ScreenId top;
};

class ToolkitTest : public ::testing::Test {
protected:
    ToolkitTest() : app(machine) {
        quendal::set_display_font(app.display, quendal::program_font());
        machine.video().set_text_font(quendal::program_font());
        machine.set_time_limit(600 * pc::kMicrosPerSecond);
        app.messages.allocate(machine.dos());
        for (int k = 0; k < quendal::MessageTable::kCount; ++k) app.messages.set(k, "M" + std::to_string(k));
        app.screens.push(quendal::Screen::Home);
    }

    // Runs `body` with `keys` typed as it waits. True when the body finished; false when it was
    // still waiting for a key after the last one.
    bool run(const std::vector<std::string>& keys, const std::function<void()>& body) {
        waits.clear();
        surface().clear();
        std::deque<std::string> pending(keys.begin(), keys.end());
        pc::host::KeyScript no_keys(machine, {});
        machine.keyboard().attach(no_keys);
        machine.keyboard().on_waiting_for_key = [this, &pending] {
            waits.push_back({screen(), machine.video().surface(), app.screens.top()});
            if (pending.empty()) return;
            const auto key = pc::key_from_name(pending.front());
            pending.pop_front();
            if (key) machine.keyboard().push(*key);
        };
        const int status = pc::run(
            machine,
            [&](pc::Machine&, const std::vector<std::string>&) {
            body();
            return 0;
            },
            {});
        machine.keyboard().on_waiting_for_key = nullptr;
        machine.keyboard().detach(no_keys);
        return status == 0;
    }

    std::vector<std::string> screen() { return pc::read_text_grid(surface(), quendal::program_font()); }
    pc::Surface& surface() { return machine.video().surface(); }

    // Whether the cell shows an inverted glyph.
    static bool inverted(const Wait& wait, int column, int row) {
        const auto code =
            static_cast<unsigned char>(wait.text[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
        const auto glyph = quendal::program_font()[code];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool ink = wait.surface.pixel(8 * column + x, 8 * row + y);
                const bool glyph_ink = ((glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0;
                if (ink == glyph_ink) return false;
            }
        return true;
    }
    // The inverted cells of a row, as columns.
    static std::vector<int> inverted_columns(const Wait& wait, int row) {
        std::vector<int> columns;
        for (int c = 0; c < 30; ++c)
            if (inverted(wait, c, row)) columns.push_back(c);
        return columns;
    }
    // Whether any row of the screen contains `text`.
    static bool shows(const std::vector<std::string>& rows, const std::string& text) {
        for (const auto& r : rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }

    pc::Machine machine;
    quendal::App app;
    std::vector<Wait> waits;
};

}  // namespace forms_test
