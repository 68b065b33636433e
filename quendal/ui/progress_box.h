// The progress box: a bar that grows with a percentage or a count of seconds, over one to
// three lines of text. The program opens it, moves it on and closes it.
#pragma once

namespace quendal {

struct App;

// Bar frame and ends.
constexpr int kProgressLeft = 24;
constexpr int kProgressRight = 216;
constexpr int kProgressTop = 8;
constexpr int kProgressBottom = 14;

void open_progress(App& app, bool seconds_mode, const char* const* lines, int line_count);
void open_progress1(App& app, bool seconds_mode, const char* line);
void open_progress2(App& app, bool seconds_mode, const char* line1, const char* line2);
void open_progress3(App& app, bool seconds_mode, const char* line1, const char* line2, const char* line3);
// Fills the bar to p percent and shows "p%"; the same value again, or one outside 0-100,
// draws nothing.
void set_progress_percent(App& app, int percent);
// Fills the bar to elapsed / total (at most full) and shows "<elapsed>s".
void set_progress_seconds(App& app, int elapsed, int total);
void close_progress(App& app);

}  // namespace quendal
