// Timed events of the machine's devices (tick, serial bytes, peers).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "pc/clock.h"

namespace pc {

using EventId = std::uint64_t;

// Events run in time order, and in order of scheduling for equal times. A callback may
// schedule or cancel further events.
class Scheduler {
public:
    // `may_wait`: how late the event may run while the host sleeps for the program's
    // promised next look (a delivery of bytes already in hand, say); 0: at its time.
    EventId schedule_at(Micros when, std::function<void()> fn, Micros may_wait = 0);
    void cancel(EventId id);  // unknown or already run: nothing
    std::optional<Micros> next_time() const;
    // The latest the host may sleep to and still run every event other than `id` in time:
    // the earliest of their times plus what each may wait.
    std::optional<Micros> deadline_besides(EventId id) const;
    // Runs every event due at or before `now`; returns how many ran.
    int run_due(Micros now);
    bool empty() const { return events_.empty(); }

private:
    struct Event {
        std::function<void()> fn;
        Micros may_wait = 0;
    };
    std::map<std::pair<Micros, EventId>, Event> events_;
    std::map<EventId, Micros> when_;
    EventId next_id_ = 1;
};

}  // namespace pc
