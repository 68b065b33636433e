// The progress box: a bar that grows with a percentage or a count of seconds, over one to
// three lines of text. The program opens it, moves it on and closes it.
#pragma once

namespace quendal {

struct UiContext;

// Bar frame and ends.
constexpr int kProgressLeft = 24;
constexpr int kProgressRight = 216;
constexpr int kProgressTop = 8;
constexpr int kProgressBottom = 14;

void open_progress(UiContext& app, bool seconds_mode, const char* const* lines, int line_count);
void open_progress1(UiContext& app, bool seconds_mode, const char* line);
// Fills the bar to p percent and shows "p%"; the same value again, or one outside 0-100,
// draws nothing.
void set_progress_percent(UiContext& app, int percent);
// Fills the bar to elapsed / total (at most full) and shows "<elapsed>s".
void set_progress_seconds(UiContext& app, int elapsed, int total);
void close_progress(UiContext& app);

}  // namespace quendal
