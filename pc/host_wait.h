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
    short events = 0;  // poll() events
    std::function<void(short revents)> ready;
    // Asked before each sleep: until when the host may leave this descriptor out of the wait,
    // so that input gathers in the kernel rather than waking the host a chunk at a time (0, a
    // time already passed, or no function: watch it). `promised`: the program has promised its
    // next look (Machine::wake_by); without a promise every byte should wake the host. It may
    // read the descriptor itself (what it reads is due at once: the host then does not sleep).
    std::function<Micros(bool promised)> prepare = nullptr;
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
