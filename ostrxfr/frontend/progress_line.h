// The progress line of a file on the move: the spinner, bytes done and total, per cent, the
// rate over the last few seconds and the time left, redrawn in place after the text already
// on the line ("Transmit NAME ") and wiped again when the file is done.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace pc {
class Console;
}

namespace ostrxfr {

// The text of the line; rate in bytes per second, negative while not yet known.
std::string progress_text(char spinner, bool checking, std::uint64_t done, std::uint64_t total, double rate);

// Bytes per second over the last `window_ms` of (time, bytes done) samples.
class RateWindow {
public:
    explicit RateWindow(std::int64_t window_ms = 5000) : window_ms_(window_ms) {}
    void reset() { samples_.clear(); }
    void add(std::int64_t now_ms, std::uint64_t done);
    // Negative until the samples span at least a second.
    double rate() const;

private:
    std::int64_t window_ms_;
    std::deque<std::pair<std::int64_t, std::uint64_t>> samples_;
};

class ProgressLine {
public:
    explicit ProgressLine(pc::Console& console) : console_(console) {}
    // A new pass over a file of `total` bytes (the transfer, or a read-back that checks it).
    void start(std::uint64_t total, bool checking, std::int64_t now_ms);
    // After each block: redrawn at most every quarter second.
    void update(std::uint64_t done, char spinner, bool checking, std::int64_t now_ms);
    // Wipes what it drew; the cursor is back where the line began.
    void clear();

private:
    void draw(const std::string& text);

    pc::Console& console_;
    RateWindow rate_;
    std::uint64_t total_ = 0;
    bool checking_ = false;
    std::size_t shown_ = 0;  // characters on the screen now
    std::int64_t drawn_at_ = 0;
    bool drawn_ = false;
    unsigned turn_ = 0;
    char last_spinner_ = 0;
};

}  // namespace ostrxfr
