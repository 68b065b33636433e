// The progress box.
#include "quendal/ui/progress_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "quendal/ui/box_text.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

namespace {

constexpr int kBarWidth = kProgressRight - kProgressLeft;  // 192

void draw_box_title(UiContext& app, const char* text) {
    draw_text(app, box_title_x(static_cast<int>(std::strlen(text))), 0, text);
}

void fill_bar_to(UiContext& app, int x2) {
    pc::Video& video = app.machine.video();
    video.set_fill_mask({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    video.rectangle(kProgressLeft, kProgressTop, x2, kProgressBottom, true);
}

}  // namespace

void open_progress(UiContext& app, bool seconds_mode, const char* const* lines, int line_count) {
    // Lines beyond the third are dropped, and a negative count gives a box with the bar alone.
    line_count = std::clamp(line_count, 0, 3);
    app.ui.progress_pushed.push_back(push_screen(app, Screen::ProgressShown));
    // -1 differs from every percentage that can be drawn, so the first call with 0 is not skipped
    // as unchanged.
    app.ui.progress_percent = -1;
    open_box(app, 20, 0, 220, 8 * (line_count + 2), 4);
    draw_box_title(app, seconds_mode ? "0s" : "0%");
    for (int i = 0; i < line_count; ++i) {
        BoxText line{};
        set_box_text(line, lines[i] ? lines[i] : "");
        draw_text(app, centred_x(box_text_length(line)), 16 + 8 * i, line.data());
    }
    app.machine.video().rectangle(kProgressLeft, kProgressTop, kProgressRight, kProgressBottom, false);
}

void open_progress1(UiContext& app, bool seconds_mode, const char* line) {
    const char* lines[] = {line};
    open_progress(app, seconds_mode, lines, 1);
}

void set_progress_percent(UiContext& app, int p) {
    // Callers may report every small step, as a repeated percentage costs no drawing.
    if (p == app.ui.progress_percent) return;
    app.ui.progress_percent = static_cast<std::int16_t>(std::clamp(p, -32768, 32767));
    // A value outside 0 to 100 is remembered but leaves the bar and title as they were.
    if (p < 0 || p > 100) return;
    // Multiplying first matters in integer arithmetic: 50 gives 192 * 50 / 100 = 96 pixels, while
    // 50 / 100 alone would be 0.
    fill_bar_to(app, kProgressLeft + kBarWidth * p / 100);
    char title[16];
    std::snprintf(title, sizeof title, "%2d%%", p);
    draw_box_title(app, title);
}

void set_progress_seconds(UiContext& app, int elapsed, int total) {
    // A total of 0 or less has no scale: the bar stays as it is.
    if (total > 0) {
        // The product is taken in 64 bits because 192 times a large `elapsed` could overflow an
        // int. With 30 of 120 seconds the bar is 48 pixels long.
        const long long x = kProgressLeft + static_cast<long long>(kBarWidth) * std::max(elapsed, 0) / total;
        // Once `elapsed` passes `total` the bar stays full, while the title goes on counting.
        fill_bar_to(app, static_cast<int>(std::min<long long>(x, kProgressRight)));
    }
    char title[16];
    std::snprintf(title, sizeof title, "%ds", elapsed);
    draw_box_title(app, title);
}

void close_progress(UiContext& app) {
    if (app.ui.progress_pushed.empty()) return;
    // The flag belongs to the progress box opened last, so each open_progress needs its own close.
    const bool pushed = app.ui.progress_pushed.back();
    app.ui.progress_pushed.pop_back();
    close_box(app);
    if (pushed) pop_screen(app);
}

}  // namespace quendal
