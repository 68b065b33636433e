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

// One line of the view, drawn where it differs from what is shown.
void draw_gga_line(ScreenContext& app, int line, int y, const char* text) {
    std::array<char, 30>& cache = app.gga_view.lines[static_cast<std::size_t>(line)];
    const std::size_t n = std::min(std::strlen(text), cache.size() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (cache[i] == text[i]) continue;
        cache[i] = text[i];
        if (i < kGgaShown)
            app.machine.video().put_image(24 + 8 * static_cast<int>(i), y,
                                          app.display.glyphs[static_cast<unsigned char>(text[i])],
                                          pc::PutAction::Overwrite);
    }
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
