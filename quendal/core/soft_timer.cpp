// Software timers and the timer-tick handler.
#include "quendal/core/soft_timer.h"

#include "pc/io_registers.h"
#include "quendal/core/context.h"

namespace quendal {

// Counts software timers down in the timer interrupt and lets the program collect expiries by
// polling. The interrupt side only marks a timer as expired; poll then returns one id per call,
// freeing a one-shot and setting a periodic timer back to running. Ids are negative, which leaves
// 0 to mean that no timer was created or none has expired. The table is reset before the interrupt
// is hooked, so timers have to be created after that.
void SoftTimers::reset() {
    table = {};
    next_id = 0;
}

std::int16_t SoftTimers::create(int one_shot, std::int32_t period_ms, std::int32_t tag) {
    if (one_shot != 0 && one_shot != 1) return 0;
    if (period_ms < 1) return 0;
    for (SoftTimer& t : table) {
        if (t.in_use) continue;
        // Converts at 18.2 ticks a second, rounded to the nearest: 500 ms is 9.1 ticks, and 9.6
        // truncates to 9.
        const auto ticks = static_cast<std::int32_t>(static_cast<double>(period_ms) * 0.001 * 18.2 + 0.5);
        --next_id;
        if (next_id >= 0) next_id = -1;  // after 32768 timers the counter would wrap: stay negative
        t.id = next_id;
        t.remaining = ticks;
        t.reload = ticks;
        t.state = kTimerRunning;
        t.one_shot = static_cast<std::int16_t>(one_shot);
        t.tag = tag;
        t.in_use = 1;  // last: the tick handler looks at this first
        return t.id;
    }
    return 0;
}

std::int16_t SoftTimers::poll() {
    for (SoftTimer& t : table) {
        if (!t.in_use || t.state != kTimerExpired) continue;
        const std::int16_t id = t.id;
        if (t.one_shot) {
            t.in_use = 0;
            t.id = 0;
            t.state = kTimerFree;
        } else {
            // Only the state changes, since tick has already reloaded the count. Several expiries
            // between two polls are therefore reported once.
            t.state = kTimerRunning;
        }
        return id;
    }
    return 0;
}

int SoftTimers::remove(std::int16_t id) {
    if (id >= 0) return 0;
    for (SoftTimer& t : table) {
        if (t.in_use && t.id == id) {
            t.in_use = 0;
            t.id = 0;
            t.state = kTimerFree;
            return 1;
        }
    }
    return 0;
}

void SoftTimers::tick() {
    for (SoftTimer& t : table) {
        if (!t.in_use || t.remaining <= 0) continue;  // an expired one-shot waits to be taken
        if (--t.remaining == 0) {
            t.state = kTimerExpired;
            if (!t.one_shot) t.remaining = t.reload;
        }
    }
}

std::int16_t create_timer(CoreContext& app, int one_shot, std::int32_t period_ms, std::int32_t tag) {
    return app.timers.create(one_shot, period_ms, tag);
}
std::int16_t poll_timers(CoreContext& app) { return app.timers.poll(); }
int delete_timer(CoreContext& app, std::int16_t id) { return app.timers.remove(id); }

void install_tick_handler(CoreContext& app) {
    app.timers.reset();
    app.saved_timer_vector = app.machine.get_vector(pc::kVectorTimer);
    // The handler keeps this pointer, so the old vector has to be back before the context is
    // destroyed.
    CoreContext* a = &app;
    app.machine.set_vector(pc::kVectorTimer, pc::InterruptVector([a] {
                               a->timers.tick();
                               a->machine.outb(pc::kPicCommandPort, pc::kPicEoi);  // the replaced handler is not called
                           }));
    app.tick_handler_installed = true;
}

void restore_tick_handler(CoreContext& app) {
    // Lets more than one way out call this: a repeated call leaves the vector alone.
    if (!app.tick_handler_installed) return;
    app.machine.set_vector(pc::kVectorTimer, app.saved_timer_vector);
    app.tick_handler_installed = false;
}

}  // namespace quendal
