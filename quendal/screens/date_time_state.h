// What the date-and-time screen keeps between its runs.
#pragma once
#include <cstdint>

namespace quendal {

struct DateTimeState {
    std::int16_t clock_timer = 0;     // the one-second timer while the screen runs
    std::int16_t requery_timer = 0;   // the last four-second re-query timer (kept for the run)
    std::int16_t awaiting_reply = 0;  // 1 after a change until the next ZDA reply is shown
};

}  // namespace quendal
