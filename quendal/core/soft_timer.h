// The five software timers the timer tick counts down, and the tick handler on interrupt 8.
#pragma once
#include <array>
#include <cstdint>

namespace quendal {

struct CoreContext;

struct SoftTimer {
    std::int16_t in_use = 0;
    std::int16_t id = 0;         // negative while allocated, 0 when free
    std::int32_t remaining = 0;  // ticks to expiry
    std::int32_t reload = 0;     // period in ticks
    std::int16_t state = 0;      // 0 free, 1 running, 2 expired
    std::int16_t one_shot = 0;   // 0 periodic, 1 one-shot
    std::int32_t tag = 0;
};

enum : std::int16_t { kTimerFree = 0, kTimerRunning = 1, kTimerExpired = 2 };

struct SoftTimers {
    static constexpr int kCount = 5;
    std::array<SoftTimer, kCount> table{};
    std::int16_t next_id = 0;  // ids are taken after decrementing: -1, -2, ...

    void reset();
    // Id of the new timer, or 0 (bad one_shot, period below 1 ms, or none free).
    std::int16_t create(int one_shot, std::int32_t period_ms, std::int32_t tag);
    // Id of the first expired timer (periodic: running again; one-shot: freed), or 0.
    std::int16_t poll();
    // 1 when a timer had this id (it is freed), else 0.
    int remove(std::int16_t id);
    // One timer interrupt's worth of counting down.
    void tick();
};

// The program's operations on the run's timers.
std::int16_t create_timer(CoreContext& app, int one_shot, std::int32_t period_ms, std::int32_t tag);
std::int16_t poll_timers(CoreContext& app);
int delete_timer(CoreContext& app, std::int16_t id);

// Start-up: clears the timers and puts the tick handler on interrupt 8, remembering the
// handler it replaces. Shut-down (every way out): puts that handler back.
void install_tick_handler(CoreContext& app);
void restore_tick_handler(CoreContext& app);

}  // namespace quendal
