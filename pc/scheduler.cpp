// Timed events in time order, ties broken by order of scheduling.
#include "pc/scheduler.h"

#include <algorithm>

namespace pc {

EventId Scheduler::schedule_at(Micros when, std::function<void()> fn, Micros may_wait) {
    EventId id = next_id_++;
    events_.emplace(std::make_pair(when, id), Event{std::move(fn), std::max<Micros>(may_wait, 0)});
    when_.emplace(id, when);
    return id;
}

void Scheduler::cancel(EventId id) {
    auto it = when_.find(id);
    if (it == when_.end()) return;
    events_.erase({it->second, id});
    when_.erase(it);
}

std::optional<Micros> Scheduler::next_time() const {
    if (events_.empty()) return std::nullopt;
    return events_.begin()->first.first;
}

std::optional<Micros> Scheduler::deadline_besides(EventId id) const {
    std::optional<Micros> deadline;
    for (const auto& [key, event] : events_) {
        if (deadline && key.first >= *deadline) break;  // none later can come sooner
        if (key.second == id) continue;
        const Micros latest = key.first + event.may_wait;
        deadline = deadline ? std::min(*deadline, latest) : latest;
    }
    return deadline;
}

int Scheduler::run_due(Micros now) {
    int ran = 0;
    // Events a callback schedules at or before `now` run in the same call.
    while (!events_.empty() && events_.begin()->first.first <= now) {
        auto node = events_.extract(events_.begin());
        when_.erase(node.key().second);
        std::function<void()> fn = std::move(node.mapped().fn);
        if (fn) fn();
        ++ran;
    }
    return ran;
}

}  // namespace pc
