// The machine on the host's clock: an idle wait whose next look is promised sleeps through
// the ticks, and every tick that came due meanwhile still gets its handler run.
#include <gtest/gtest.h>

#include "pc/host/poll_wait.h"
#include "pc/machine.h"

namespace pc {
namespace {

std::int64_t ticks_due_by(Micros t) {
    std::int64_t n = 0;
    while (tick_time(n + 1) <= t) ++n;
    return n;
}

TEST(MachineHostClock, APromisedWaitSleepsThroughTheTicksAndCatchesEachUp) {
    for (const bool promised : {true, false}) {
        Machine m{std::make_unique<HostClock>(), std::make_unique<host::PollWait>()};
        int handled = 0;
        m.set_vector(kVectorTimer, InterruptVector([&] {
                         ++handled;
                         m.outb(0x20, 0x20);
                     }));
        const Micros until = m.now() + 300 * kMicrosPerMs;  // about five ticks
        int waits = 0;
        while (m.now() < until) {
            if (promised) m.wake_by(until);
            m.idle();
            ++waits;
        }
        const Micros looked = m.now();
        m.interrupt_point();
        EXPECT_GE(handled, ticks_due_by(looked)) << promised;
        EXPECT_LE(handled, ticks_due_by(m.now())) << promised;
        if (promised) EXPECT_LE(waits, 3);
        else EXPECT_GE(waits, 5);
    }
}

}  // namespace
}  // namespace pc
