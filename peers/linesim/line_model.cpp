/*
 * Simulates a serial wire: bytes are paced at the baud rate, delayed, lost or damaged at random,
 * and handed over singly or in chunks. parse_arguments() builds the LineSettings that a
 * LineDirection works from. send() computes when each byte leaves the wire and queues the
 * survivors; arrived() takes out those that are due, and next_arrival() tells when the next one
 * is. No clock is read here: the caller passes the time in microseconds.
 */
#include "peers/linesim/line_model.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace peers::linesim {
namespace {

// The whole text must be one number in range for T: "12x", an empty string and an overflowing
// value all fail.
template <class T> bool parse_number(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

bool parse_rate(const std::string& text, double& out) {
    // For empty text strtod stops at the start, which is also the end, so it would pass as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // A NaN fails both comparisons and is rejected.
    return end == text.c_str() + text.size() && out >= 0.0 && out <= 1.0;
}

}  // namespace

// An empty result means help was asked for if help is true; otherwise error says what was wrong.
std::optional<LineSettings> parse_arguments(const std::vector<std::string>& args, std::string& error, bool& help) {
    LineSettings s;
    bool have_baud = false;
    help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        if (name == "--help" || name == "-h") {
            help = true;
            return std::nullopt;
        }
        // Accepts --name=value, split at the first '=', and --name value, which takes the next
        // argument whatever it looks like.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = "missing value for " + name;
            return std::nullopt;
        }
        bool ok = false;
        if (name == "--baud") {
            ok = parse_number(value, s.baud) && s.baud >= 50 && s.baud <= 4000000;
            have_baud = ok;
        } else if (name == "--latency-ms") {
            std::int64_t ms = 0;
            ok = parse_number(value, ms) && ms >= 0 && ms <= 60000;
            s.latency_us = ms * 1000;
        } else if (name == "--chunk-ms") {
            std::int64_t ms = 0;
            ok = parse_number(value, ms) && ms >= 0 && ms <= 1000;
            s.chunk_us = ms * 1000;
        } else if (name == "--drop") {
            ok = parse_rate(value, s.drop);
        } else if (name == "--corrupt") {
            ok = parse_rate(value, s.corrupt);
        } else if (name == "--seed") {
            ok = parse_number(value, s.seed);
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return std::nullopt;
        }
    }
    if (!have_baud) {
        error = "--baud is required";
        return std::nullopt;
    }
    return s;
}

// A character is 10 bits on the wire. At 115200 baud that is 86805 ns with remainder 64000, kept
// apart so rounding does not add up. Seed 3 gives streams 0 and 1 the generator seeds 6 and 7.
LineDirection::LineDirection(const LineSettings& settings, std::uint64_t stream)
    : settings_(settings),
      char_ns_(10 * std::int64_t{1000000000} / settings.baud),
      char_rest_(10 * std::int64_t{1000000000} % settings.baud),
      random_(settings.seed * 2 + stream) {}

void LineDirection::send(std::span<const std::uint8_t> bytes, std::int64_t now_us) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (std::uint8_t b : bytes) {
        // After an idle gap the byte starts now; otherwise it follows the one before.
        if (now_us * 1000 > line_free_at_ns_) line_free_at_ns_ = now_us * 1000, rest_ = 0;
        line_free_at_ns_ += char_ns_;
        rest_ += char_rest_;
        // Carries a full remainder into one nanosecond: at 115200 baud the second byte brings it
        // to 128000, leaving 12800.
        if (rest_ >= settings_.baud) line_free_at_ns_ += 1, rest_ -= settings_.baud;
        // A byte is handed over in the microsecond its last bit ends.
        const std::int64_t done_us = (line_free_at_ns_ + 999) / 1000;
        ++counters_.sent;
        // Both draws are made for every byte, so one fault rate does not shift the other's.
        const bool drop = chance(random_) < settings_.drop;
        const double flip = chance(random_);
        const int bit = static_cast<int>(random_() % 8);
        if (drop) {
            // A dropped byte has still used its wire time, so later bytes are not early.
            ++counters_.dropped;
            continue;
        }
        if (flip < settings_.corrupt) {
            b = static_cast<std::uint8_t>(b ^ (1u << bit));
            ++counters_.corrupted;
        }
        // The same latency for every byte keeps the queue in time order, which lets arrived() look
        // at the front alone.
        queue_.push_back({done_us + settings_.latency_us, b});
    }
}

// When a byte that is in at `at` is handed over: at once, or at the end of its chunk.
std::int64_t LineDirection::handed_at(std::int64_t at) const {
    if (settings_.chunk_us <= 0 || at <= 0) return at;
    // Rounds up to a chunk boundary: with 16000 µs chunks, 16001 becomes 32000 and 16000 stays.
    return (at + settings_.chunk_us - 1) / settings_.chunk_us * settings_.chunk_us;
}

std::vector<std::uint8_t> LineDirection::arrived(std::int64_t now_us) {
    std::vector<std::uint8_t> out;
    while (!queue_.empty() && handed_at(queue_.front().at) <= now_us) {
        out.push_back(queue_.front().byte);
        queue_.pop_front();
    }
    return out;
}

std::optional<std::int64_t> LineDirection::next_arrival() const {
    if (queue_.empty()) return std::nullopt;
    // Uses the same rule as arrived(), so a call at this time yields at least one byte.
    return handed_at(queue_.front().at);
}

}  // namespace peers::linesim
