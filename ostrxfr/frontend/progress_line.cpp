/*
 * Draws a transfer's progress over itself with backspaces. Each update feeds a sliding window of
 * samples, and when a redraw is due the window's rate goes into the text. A pass begins with
 * start(), and clear() wipes the line. Nothing else may write to the console in between, because
 * the number of characters shown is the only record of where the cursor stands.
 */
#include "ostrxfr/frontend/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "pc/console.h"

namespace ostrxfr {
namespace {

constexpr std::int64_t kRedrawMs = 250;
constexpr std::int64_t kLeastSpanMs = 1000;
constexpr char kTurns[4] = {'|', '/', '-', '\\'};

std::string rate_text(double rate) {
    char s[48];
    if (rate < 0) return "--- B/s";
    // At the switch, 10000 B/s reads "9.8 KB/s".
    if (rate < 10000) std::snprintf(s, sizeof s, "%.0f B/s", rate);
    else std::snprintf(s, sizeof s, "%.1f KB/s", rate / 1024);
    return s;
}

std::string time_left_text(std::uint64_t left, double rate) {
    if (rate <= 0) return "--:-- left";
    const double seconds = static_cast<double>(left) / rate;
    if (seconds >= 100 * 3600) return "--:-- left";
    const auto s = static_cast<long>(seconds + 0.5);
    char t[64];
    if (s >= 3600) std::snprintf(t, sizeof t, "%ld:%02ld:%02ld left", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(t, sizeof t, "%ld:%02ld left", s / 60, s % 60);
    return t;
}

}  // namespace

std::string progress_text(char spinner, bool checking, std::uint64_t done, std::uint64_t total, double rate) {
    // Without this, total - done below would wrap around and the percentage pass 100.
    total = std::max(total, done);  // the listing's size may be behind the file
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
    char s[160];
    std::snprintf(s, sizeof s, "%c %s%llu/%llu %u%%  %s  %s  Esc or Ctrl-C stops", spinner, checking ? "check " : "",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total), percent,
                  rate_text(rate).c_str(), time_left_text(total - done, rate).c_str());
    return s;
}

// With a 5000 ms window and a sample each second, adding 6000 drops 0 and keeps 1000 as the front.
void RateWindow::add(std::int64_t now_ms, std::uint64_t done) {
    samples_.emplace_back(now_ms, done);
    // Keep one sample at or before the window's start, so the span covers the whole window.
    while (samples_.size() > 2 && samples_[1].first <= now_ms - window_ms_) samples_.pop_front();
}

double RateWindow::rate() const {
    if (samples_.size() < 2) return -1;
    const auto& [t0, b0] = samples_.front();
    const auto& [t1, b1] = samples_.back();
    // Too short a span would give a wild rate, and a zero span would divide by zero.
    if (t1 - t0 < kLeastSpanMs) return -1;
    return static_cast<double>(b1 - b0) * 1000.0 / static_cast<double>(t1 - t0);
}

void ProgressLine::start(std::uint64_t total, bool checking, std::int64_t now_ms) {
    total_ = total;
    checking_ = checking;
    rate_.reset();
    // The zero sample lets the first block count towards the rate.
    rate_.add(now_ms, 0);
    drawn_ = false;
}

void ProgressLine::update(std::uint64_t done, char spinner, bool checking, std::int64_t now_ms) {
    if (checking != checking_) start(total_, checking, now_ms);
    rate_.add(now_ms, done);
    // A finished pass is drawn whatever the interval, so the final count appears.
    if (drawn_ && now_ms - drawn_at_ < kRedrawMs && done < total_) return;
    drawn_ = true;
    drawn_at_ = now_ms;
    // The spinner turns once a redraw, in the transfer's direction, so that it moves on screen.
    if (spinner != last_spinner_) turn_ = (turn_ + (checking ? 3 : 1)) & 3;
    last_spinner_ = spinner;
    draw(progress_text(kTurns[turn_], checking_, done, total_, rate_.rate()));
}

// If 60 characters were shown and 57 follow, three blanks cover the rest and three backspaces
// return.
void ProgressLine::draw(const std::string& text) {
    std::string out(shown_, '\b');
    out += text;
    if (text.size() < shown_) {
        // Blanks over the rest of the longer line before, cursor back to the end of this one.
        out.append(shown_ - text.size(), ' ');
        out.append(shown_ - text.size(), '\b');
    }
    shown_ = text.size();
    console_.write(out);
}

void ProgressLine::clear() {
    if (shown_ == 0) return;
    std::string out(shown_, '\b');
    out.append(shown_, ' ');
    out.append(shown_, '\b');
    shown_ = 0;
    // The next update then draws at once.
    drawn_ = false;
    console_.write(out);
}

}  // namespace ostrxfr
