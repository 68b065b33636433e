// The machine's tick, default vectors, idle on the virtual clock and the time limit.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/run.h"

namespace pc {
namespace {

// Runs a virtual-clock machine through its timer interrupt and through run(). Each idle() moves
// time on to the next event, so the loops wait on the tick count or the clock and take no real
// time. The first tests go from the default BIOS handler to hooked and replaced vectors; the later
// ones end a program by time limit and by terminate_process.
TEST(MachineTick, EighteenTicksTakeAbout989Milliseconds) {
    Machine m;
    while (m.bios_ticks() < 18) m.idle();
    EXPECT_EQ(m.now(), tick_time(18));
    // 18 * 65536 / 1193182 s is 988.66 ms, and the fraction is dropped.
    EXPECT_EQ(m.elapsed_ms(), 988);
    EXPECT_EQ(m.pic().eoi_count(), 18);  // the BIOS handler acknowledges every tick
}

TEST(MachineTick, UserTickVectorIsCalledFromTheTimerHandlerAndCanBeChained) {
    Machine m;
    int user_ticks = 0;
    m.set_vector(kVectorUserTick, InterruptVector([&] { ++user_ticks; }));
    // Read before the slot is overwritten: a handler that looked the vector up when called would
    // find itself and recurse.
    InterruptVector previous = m.get_vector(kVectorUserTick);
    int chained = 0;
    m.set_vector(kVectorUserTick, InterruptVector([&, previous] {
                     ++chained;
                     previous();
                 }));
    while (m.bios_ticks() < 5) m.idle();
    EXPECT_EQ(chained, 5);
    EXPECT_EQ(user_ticks, 5);
    m.set_vector(kVectorUserTick, previous);
    EXPECT_TRUE(m.get_vector(kVectorUserTick) == previous);
    while (m.bios_ticks() < 7) m.idle();
    EXPECT_EQ(chained, 5);
    EXPECT_EQ(user_ticks, 7);
}

TEST(MachineTick, ReplacedTimerVectorStopsTheBiosCount) {
    Machine m;
    int mine = 0;
    m.set_vector(kVectorTimer, InterruptVector([&] {
                     ++mine;
                     // End of interrupt to the PIC; without it the timer would stay in service and
                     // mine would stop at 1.
                     m.outb(0x20, 0x20);
                 }));
    while (m.now() < tick_time(10)) m.idle();
    EXPECT_EQ(mine, 10);
    EXPECT_EQ(m.bios_ticks(), 0u);
}

TEST(MachineTimeLimit, EndsAVirtualRunWithStatus4) {
    Machine m;
    m.set_time_limit(2 * kMicrosPerSecond);
    testing::internal::CaptureStderr();
    int status = run(
        m,
        [](Machine& mm, const std::vector<std::string>&) {
        for (;;) mm.idle();
        return 0;
        },
        {});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 4);
    EXPECT_EQ(err, "virtual time limit reached\n");
    // The limit falls between ticks 36 (1.977 s) and 37 (2.032 s), so the clock stops at the limit
    // itself, not on a tick.
    EXPECT_EQ(m.now(), 2 * kMicrosPerSecond);
}

TEST(MachineRun, TerminateProcessUnwindsToRunWithItsStatus) {
    Machine m;
    EXPECT_EQ(run(m,
                  [](Machine&, const std::vector<std::string>& args) -> int {
                      if (args.size() == 1) terminate_process(7);
                      return 1;
                  },
                  {"x"}),
              7);
    EXPECT_EQ(run(m, [](Machine&, const std::vector<std::string>&) { return 3; }, {}), 3);
}

}  // namespace
}  // namespace pc
