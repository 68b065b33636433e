// One direction of a simulated cable: each byte takes 10 bit times at the line's speed,
// arrives a fixed latency after its last bit, and may be dropped or have one bit flipped at
// set rates, from a seeded generator (the same seed and bytes give the same faults).
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace peers::linesim {

struct LineSettings {
    std::uint32_t baud = 9600;
    std::int64_t latency_us = 0;
    // Bytes are handed over only at multiples of this (0: as each arrives), as a USB
    // adapter's latency timer hands over what it has gathered.
    std::int64_t chunk_us = 0;
    double drop = 0.0;     // chance a byte is lost
    double corrupt = 0.0;  // chance one bit of a byte is flipped
    std::uint64_t seed = 1;
};

class LineDirection {
public:
    LineDirection(const LineSettings& settings, std::uint64_t stream);

    // Bytes handed to the line at `now_us`; they go out one after another.
    void send(std::span<const std::uint8_t> bytes, std::int64_t now_us);
    // The bytes that have arrived by `now_us`, in order (dropped ones never arrive).
    std::vector<std::uint8_t> arrived(std::int64_t now_us);
    // When the next byte arrives, if any is on its way.
    std::optional<std::int64_t> next_arrival() const;
    std::size_t in_flight() const { return queue_.size(); }

    struct Counters {
        std::uint64_t sent = 0, dropped = 0, corrupted = 0;
    };
    const Counters& counters() const { return counters_; }
    // A character's time in whole nanoseconds; the line keeps the fraction too, so at 38400
    // baud it carries its 3840 bytes a second, not the 3831 of a time rounded to 261 us.
    std::int64_t char_time_ns() const { return char_ns_; }

private:
    struct InFlight {
        std::int64_t at;
        std::uint8_t byte;
    };
    LineSettings settings_;
    std::int64_t char_ns_;
    std::int64_t char_rest_;            // the fraction: char_rest_ / baud of a nanosecond
    std::int64_t line_free_at_ns_ = 0;  // when the line has finished the last byte
    std::int64_t rest_ = 0;             // and the fraction of a nanosecond beyond it
    std::mt19937_64 random_;
    std::deque<InFlight> queue_;
    std::int64_t handed_at(std::int64_t at) const;
    Counters counters_;
};

}  // namespace peers::linesim
