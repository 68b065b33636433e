// The GGA view.
#include "quendal/screens/gga_view.h"

#include <algorithm>
#include <cstring>

#include "quendal/screens/screen_context.h"
#include "quendal/ui/display.h"
#include "quendal/ui/key_readers.h"

namespace quendal {

namespace {

// Characters of a GGA line that fit left of the status column (x 24 to 224).
constexpr std::size_t kGgaShown = 25;

// One line of the view, drawn where it differs from what is shown. A line shorter than the
// one before blanks the cells it no longer covers: a real receiver's fields change width (an
// HDOP of 0.83, then 1.2), and what was left there would read as part of the sentence.
void draw_gga_line(ScreenContext& app, int line, int y, const char* text) {
    std::array<char, 30>& cache = app.gga_view.lines[static_cast<std::size_t>(line)];
    const std::size_t n = std::min(std::strlen(text), cache.size() - 1);
    const std::size_t shown = std::strlen(cache.data());
    for (std::size_t i = 0; i < std::max(n, shown); ++i) {
        const char c = i < n ? text[i] : ' ';
        if (cache[i] == c || (i >= n && cache[i] == '\0')) continue;
        cache[i] = c;
        if (i < kGgaShown)
            app.machine.video().put_image(24 + 8 * static_cast<int>(i), y,
                                          app.display.glyphs[static_cast<unsigned char>(c)], pc::PutAction::Overwrite);
    }
    cache[n] = '\0';
}

}  // namespace

void gga_view_screen(ScreenContext& app) {
    // The next GGA sentence repaints every character of the five rows.
    app.gga_view.redraw = true;
    clear_work_area(app);
    draw_title(app, "$GPGGA");
    for (;;) {
        const KeyCode key = wait_key(app);
        if (is_common_key(key)) {
            if (handle_common_key(app, key)) return;
        }
    }
}

void show_gga_lines(ScreenContext& app) {
    if (!app.receiver) return;
    GgaViewState& view = app.gga_view;
    if (view.redraw) {
        view.redraw = false;
        for (auto& line : view.lines) line.fill('\0');
    }
    const auto& text = app.receiver->state().gga_text;
    for (int line = 0; line < 5; ++line)
        draw_gga_line(app, line, 16 + 8 * line, text[static_cast<std::size_t>(line)].data());
}

}  // namespace quendal
