// The host's steady clock.
#include "pc/clock.h"

#include <chrono>

namespace pc {

namespace {
std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

HostClock::HostClock() : start_ns_(steady_ns()) {}

// Divides after subtracting, so the result is whole microseconds since construction, rounded down:
// 2999 ns after the start reads as 2.
Micros HostClock::now() const { return (steady_ns() - start_ns_) / 1000; }

}  // namespace pc
