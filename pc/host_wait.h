// What the machine's idle wait needs from the host it runs on: sleep until a descriptor is
// ready or the time is up. pc/host/ implements it; on the virtual clock nothing sleeps.
#pragma once
#include <functional>
#include <span>
#include <vector>

#include "pc/clock.h"

namespace pc {

// Something the host waits on in idle(): a descriptor and what to do when it is ready.
struct HostWaitable {
    int fd = -1;
    short events = 0;                 // poll() events
    std::function<void(short revents)> ready;
    // While the program has promised its next look (Machine::wake_by), input here may gather
    // for a while after a wake-up for it before the host looks again, so a slow stream is read
    // in batches rather than a wake-up a byte. Asked after `ready` has run: how long (0, or
    // no function: look again at once, as for keys).
    std::function<Micros()> gather = nullptr;
};

class HostWait {
public:
    virtual ~HostWait() = default;
    // Sleeps at most `timeout` (microseconds, to the microsecond) until one of `waiting` is
    // ready. The events that came for each, in order; empty when the time ran out or a
    // signal woke the host.
    virtual std::vector<short> wait(std::span<const HostWaitable> waiting, Micros timeout) = 0;
};

}  // namespace pc
