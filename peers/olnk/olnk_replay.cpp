/*
 * Turns a readable line trace into a list of timed items, then plays the handheld's half of it
 * against a live PC. The parser decides for each kept line which side sent it. The replay class
 * cuts incoming bytes into frames or single bytes, looks each one up from a cursor that only moves
 * forward, and queues the handheld items that follow the match. Wakeups write those out when due.
 * The queue holds indexes into the recorded items, so that list must not change once replay has
 * begun.
 */
#include "peers/olnk/olnk_replay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace peers::olnk {
namespace {

// Outside a frame, any other byte is a complete thing by itself; inside one, this value is plain
// data.
constexpr std::uint8_t kStx = 0x02;
// A frame from the PC that stops for this long is given up, as the link software would.
constexpr std::int64_t kFrameQuietMs = 2000;
// Bytes of a frame a message shows before "...".
constexpr std::size_t kShownBytes = 32;

// Read in both directions: parse_recording goes from name to byte and describe_item from byte to
// name.
struct ControlName {
    const char* name;
    std::uint8_t byte;
};
constexpr ControlName kControlNames[] = {{"EOT", 0x04}, {"ENQ", 0x05}, {"ACK", 0x06}, {"NAK", 0x15}, {"CAN", 0x18}};

// Takes digits in pairs, in either case, so "0201" gives 02 and 01. An odd count or any other
// character refuses the whole string, but an empty string gives an empty list, so callers check
// the size themselves.
std::optional<std::vector<std::uint8_t>> parse_hex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int v = 0;
        for (char c : hex.substr(i, 2)) {
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + d;
        }
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// "12.034500" in microseconds.
std::optional<std::int64_t> parse_time(const std::string& text) {
    const std::size_t dot = text.find('.');
    // Exactly six digits must follow the dot, so leaving the dot out yields whole microseconds:
    // "12.034500" becomes 12034500.
    if (dot == std::string::npos || dot == 0 || text.size() - dot != 7) return std::nullopt;
    std::int64_t us = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == dot) continue;
        // The limit is tested before multiplying, so a long run of digits is refused instead of
        // overflowing.
        if (text[i] < '0' || text[i] > '9' || us > (INT64_MAX / 10) - 10) return std::nullopt;
        us = us * 10 + (text[i] - '0');
    }
    return us;
}

// "9600 8N1"
std::optional<pc::LineFormat> parse_speed(std::istringstream& f) {
    std::string baud, shape;
    if (!(f >> baud >> shape) || shape.size() != 3) return std::nullopt;
    char* end = nullptr;
    const unsigned long b = std::strtoul(baud.c_str(), &end, 10);
    if (!*baud.c_str() || *end || b == 0 || b > 1000000) return std::nullopt;
    if (shape[0] < '5' || shape[0] > '8' || (shape[2] != '1' && shape[2] != '2')) return std::nullopt;
    if (std::string_view("NOEMS").find(shape[1]) == std::string_view::npos) return std::nullopt;
    pc::LineFormat format;
    format.baud = static_cast<std::uint32_t>(b);
    format.data_bits = static_cast<std::uint8_t>(shape[0] - '0');
    format.parity = shape[1];
    format.stop_bits = static_cast<std::uint8_t>(shape[2] - '0');
    return format;
}

// The size a frame must reach, from its low-byte-first length: STX, two length bytes and the sum
// make the 4, so 02 01 00 gives 5. Under three bytes the length is not known yet and 0 comes back,
// which never equals the size of a non-empty buffer.
std::size_t frame_size(std::span<const std::uint8_t> frame) {
    return frame.size() >= 3 ? 4u + (frame[1] | (frame[2] << 8)) : 0;
}

}  // namespace

std::optional<Recording> parse_recording(std::string_view text, std::string& error) {
    Recording r;
    bool handheld_view = false;  // a trace olnk-emu wrote: its TX is the handheld's
    std::string port;            // the first port that carries frames; others are skipped
    std::istringstream in{std::string(text)};
    std::size_t number = 0;
    std::size_t from_pc = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto bad = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (line.empty()) continue;
        if (line[0] == '#') {
            if (number == 1 && line.find("trace 1: olnk-emu") != std::string::npos) handheld_view = true;
            continue;
        }
        std::istringstream f(line);
        std::string time, line_port, kind;
        if (!(f >> time >> line_port >> kind)) continue;
        if (kind != "TX" && kind != "RX" && kind != "SPEED") continue;
        const std::optional<std::int64_t> at = parse_time(time);
        if (!at) return bad("bad time '" + time + "'");
        if (!port.empty() && line_port != port) continue;
        RecordedItem item;
        item.at_us = *at;
        item.line = number;
        if (kind == "SPEED") {
            item.format = parse_speed(f);
            if (!item.format) return bad("bad SPEED line");
        } else {
            // In a PC trace TX came from the PC; in a handheld trace the flag flips this, so RX
            // did.
            item.from_pc = (kind == "TX") != handheld_view;
            std::string what;
            f >> what;
            if (what == "FRAME" || what == "CUT") {
                std::string field;
                while (f >> field && field.rfind("raw=", 0) != 0) {}
                std::optional<std::vector<std::uint8_t>> raw =
                    field.rfind("raw=", 0) == 0 ? parse_hex(field.substr(4)) : std::nullopt;
                if (!raw || raw->empty() || (*raw)[0] != kStx) return bad("a frame without its raw= bytes");
                // A CUT skips this check, since its length field may promise more bytes than were
                // sent.
                if (what == "FRAME" && frame_size(*raw) != raw->size()) return bad("raw= is not the whole frame");
                item.bytes = std::move(*raw);
            } else if (what == "BYTE") {
                std::string hex;
                f >> hex;
                std::optional<std::vector<std::uint8_t>> b = parse_hex(hex);
                if (!b || b->size() != 1) return bad("bad BYTE '" + hex + "'");
                item.bytes = std::move(*b);
            } else {
                for (const ControlName& c : kControlNames)
                    if (what == c.name) item.bytes = {c.byte};
                if (item.bytes.empty()) continue;  // a kind this reader does not know
            }
            // Set only by a line that gave bytes. SPEED lines and unknown kinds do not choose the
            // port.
            if (port.empty()) port = line_port;
            if (item.from_pc) ++from_pc;
        }
        r.items.push_back(std::move(item));
    }
    if (from_pc == 0) {
        error = "no frame or control byte that the PC sent (is it a trace of ostrxfr's line?)";
        return std::nullopt;
    }
    return r;
}

std::string describe_item(std::span<const std::uint8_t> bytes) {
    if (bytes.size() == 1)
        for (const ControlName& c : kControlNames)
            if (bytes[0] == c.byte) return c.name;
    std::string out;
    // A lone STX counts as a cut frame, so it shows as "CUT raw=02" and not as a BYTE.
    if (bytes.size() > 1 || (bytes.size() == 1 && bytes[0] == kStx))
        out =
            (frame_size(bytes) == bytes.size() ? "FRAME len=" + std::to_string(bytes.size() - 4) : std::string("CUT")) +
            " raw=";
    else out = "BYTE ";
    for (std::size_t i = 0; i < bytes.size() && i < kShownBytes; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        out += hex;
    }
    if (bytes.size() > kShownBytes) out += "...";
    return out;
}

// A speed of zero or less falls back to 1, which keeps the later division by it valid.
ReplayHandheld::ReplayHandheld(Recording recording, double speed, std::function<void(const std::string&)> log)
    : recording_(std::move(recording)), speed_(speed > 0 ? speed : 1), log_(std::move(log)) {
    // The line starts as the recording's first speed says.
    for (const RecordedItem& item : recording_.items) {
        if (!item.format) continue;
        format_ = *item.format;
        break;
    }
}

// Every entry point that may come first calls this; the flag makes the later calls do nothing, so
// the opening items are queued once.
void ReplayHandheld::start(std::int64_t now_ms) {
    if (started_) return;
    started_ = true;
    if (attached()) out().set_format(format_);
    // What the handheld sent before the PC's first word plays on its own timing.
    schedule_after(0, 0, now_ms);
}

void ReplayHandheld::on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
    start(now_ms);
    for (std::uint8_t b : bytes) {
        // A stale partial frame is handed on as it stands, so it can match a recorded CUT. The new
        // byte is then judged afresh, as the possible start of another frame.
        if (!frame_.empty() && now_ms - last_byte_ms_ > kFrameQuietMs) take(std::exchange(frame_, {}), now_ms);
        last_byte_ms_ = now_ms;
        if (frame_.empty() && b != kStx) {
            take({b}, now_ms);
            continue;
        }
        frame_.push_back(b);
        // Ends the frame by length alone. The sum is not checked here; a frame with a different
        // sum simply differs in its bytes when matched.
        if (frame_size(frame_) == frame_.size()) take(std::exchange(frame_, {}), now_ms);
    }
}

void ReplayHandheld::on_modem_lines(bool, bool, std::int64_t now_ms) { start(now_ms); }

std::optional<std::int64_t> ReplayHandheld::next_wakeup() const {
    std::optional<std::int64_t> wake;
    if (!started_) wake = 0;
    else if (!steps_.empty()) wake = steps_.front().due_ms;
    // The extra 1 matches the strict comparison in on_wakeup: with a last byte at 1000 the wake is
    // at 3001, when 2001 ms have passed. Without it the wake would come too early to give the
    // frame up.
    if (!frame_.empty()) wake = std::min(wake.value_or(INT64_MAX), last_byte_ms_ + kFrameQuietMs + 1);
    return wake;
}

void ReplayHandheld::on_wakeup(std::int64_t now_ms) {
    start(now_ms);
    if (!frame_.empty() && now_ms - last_byte_ms_ > kFrameQuietMs) take(std::exchange(frame_, {}), now_ms);
    run_due(now_ms);
}

// Finds the first identical PC item at or after the cursor. On a miss the cursor stays put, so one
// unexpected thing does not spoil later matches. On a hit, PC items passed over are logged and
// cannot be matched again; a repeated ACK therefore uses up the next recorded ACK.
void ReplayHandheld::take(std::vector<std::uint8_t> sent, std::int64_t now_ms) {
    const auto& items = recording_.items;
    std::size_t k = cursor_;
    while (k < items.size() && !(items[k].from_pc && items[k].bytes == sent)) ++k;
    if (k == items.size()) {
        ++unanswered_;
        const bool ended = std::none_of(items.begin() + static_cast<std::ptrdiff_t>(cursor_), items.end(),
                                        [](const RecordedItem& i) { return i.from_pc; });
        log_("no answer recorded for " + describe_item(sent) +
             (ended ? " (the recording has ended)" : " (left unanswered)"));
        return;
    }
    std::size_t skipped = 0;
    for (std::size_t i = cursor_; i < k; ++i) skipped += items[i].from_pc ? 1 : 0;
    if (skipped)
        log_("skipped " + std::to_string(skipped) + " recorded thing(s) the PC sent, up to line " +
             std::to_string(items[k].line));
    ++answered_;
    cursor_ = k + 1;
    schedule_after(cursor_, items[k].at_us, now_ms);
    // Sends answers that are already due without waiting for a wakeup.
    run_due(now_ms);
}

// The handheld's items from `from` up to the PC's next, each as long after `now_ms` as it came
// after `base_us` in the recording (over the speed-up), less the time its own bytes take on the line.
void ReplayHandheld::schedule_after(std::size_t from, std::int64_t base_us, std::int64_t now_ms) {
    const auto& items = recording_.items;
    std::uint32_t baud = format_.baud;
    for (std::size_t i = from; i < items.size() && !items[i].from_pc; ++i) {
        const RecordedItem& item = items[i];
        // Ten bits per byte. Recorded times mark the last byte, so writing must begin earlier by
        // this much: 5 bytes at 9600 take about 5208 us, and an answer recorded 20000 us after its
        // base starts 14 ms from now at speed 1. The speed-up shortens only the recorded gap, not
        // this line time.
        const double line_us = item.bytes.size() * 10.0 * 1e6 / std::max<std::uint32_t>(baud, 1);
        if (item.format) baud = item.format->baud;
        const double pause_us = std::max(0.0, static_cast<double>(item.at_us - base_us) / speed_ - line_us);
        // Never earlier than the step queued before it, even one left from a previous answer. This
        // keeps the order, which matters because only the front of the queue is looked at.
        const std::int64_t due = std::max(now_ms + static_cast<std::int64_t>(pause_us / 1000), last_due_ms_);
        last_due_ms_ = due;
        steps_.push_back({due, i});
    }
    cursor_ = std::max(cursor_, from);
}

void ReplayHandheld::run_due(std::int64_t now_ms) {
    while (!steps_.empty() && steps_.front().due_ms <= now_ms) {
        const RecordedItem& item = recording_.items[steps_.front().item];
        if (item.format) {
            // A new speed once what was sent before it has gone.
            if (out().pending()) {
                // Tries again in 1 ms and returns, holding back all later steps, so bytes meant
                // for the new speed cannot overtake the change.
                steps_.front().due_ms = now_ms + 1;
                return;
            }
            format_ = *item.format;
            out().set_format(format_);
        } else {
            out().write(item.bytes);
        }
        steps_.pop_front();
    }
}

}  // namespace peers::olnk
