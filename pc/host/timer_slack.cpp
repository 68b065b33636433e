/*
 * Sets timer slack for the calling thread and threads it creates later.
 */
#include "pc/host/timer_slack.h"

#include <sys/prctl.h>

namespace pc::host {

void use_precise_timers() {
    constexpr unsigned long kSlackNs = 1000;
    prctl(PR_SET_TIMERSLACK, kSlackNs, 0, 0, 0);
}

}  // namespace pc::host
