// Time of the virtual PC: microseconds since the machine started.
#pragma once
#include <cstdint>

namespace pc {

using Micros = std::int64_t;

constexpr Micros kMicrosPerMs = 1000;
constexpr Micros kMicrosPerSecond = 1000000;

// The BIOS tick: 1193182 / 65536 Hz, about 18.2 ticks a second.
constexpr Micros tick_time(std::int64_t tick) { return tick * 65536 * kMicrosPerSecond / 1193182; }

// Where time comes from. The machine asks the clock for "now" and, when it has nothing to do,
// tells the clock to move on to the next event it knows of.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Micros now() const = 0;
    // True for a clock that advances only when told to (tests); false for the host's clock.
    virtual bool is_virtual() const = 0;
    // Virtual clock: jump to `t` (never backwards). Host clock: does nothing (the machine
    // sleeps in poll() instead).
    virtual void advance_to(Micros t) = 0;
};

// Advances only on request: a 15-second timeout passes in microseconds, every run repeats.
class VirtualClock final : public Clock {
public:
    Micros now() const override { return now_; }
    bool is_virtual() const override { return true; }
    void advance_to(Micros t) override {
        if (t > now_) now_ = t;
    }

private:
    Micros now_ = 0;
};

// The host's steady clock, zero at construction.
class HostClock final : public Clock {
public:
    HostClock();
    Micros now() const override;
    bool is_virtual() const override { return false; }
    void advance_to(Micros) override {}

private:
    std::int64_t start_ns_;
};

}  // namespace pc
