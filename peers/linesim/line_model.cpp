#include "peers/linesim/line_model.h"

#include <algorithm>

namespace peers::linesim {
LineDirection::LineDirection(const LineSettings& settings, std::uint64_t stream)
    : settings_(settings), char_ns_(10 * std::int64_t{1000000000} / settings.baud),
      char_rest_(10 * std::int64_t{1000000000} % settings.baud), random_(settings.seed * 2 + stream) {}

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
