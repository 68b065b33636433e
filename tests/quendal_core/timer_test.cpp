// Software timers counted down by the tick handler on interrupt 8, and the clock texts.
#include <gtest/gtest.h>

#include "quendal/app/app.h"
#include "quendal/core/clock_texts.h"
#include "quendal/core/soft_timer.h"

namespace {

// Kind 0 repeats and kind 1 fires once. The PC timer ticks about 18.2 times a second, so 1000 ms
// are 18.2 ticks, rounded to 18, and 4000 ms are 72.8, rounded to 73.
TEST(SoftTimers, FireOnTheVirtualTick) {
    pc::Machine machine;
    quendal::App app(machine);
    quendal::install_tick_handler(app);
    const int eoi_before = machine.pic().eoi_count();
    const std::int16_t second = quendal::create_timer(app, 0, 1000, 7);
    const std::int16_t once = quendal::create_timer(app, 1, 4000, 0);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(once, -2);
    std::vector<int> second_at, once_at;
    // The guard ends the loop if no ticks arrive. Eighty ticks take in the one-shot at 73 and stop
    // before the repeating timer's fifth turn at 90.
    for (int guard = 0; guard < 100000 && machine.pic().eoi_count() - eoi_before < 80; ++guard) {
        machine.idle();
        const int ticks = machine.pic().eoi_count() - eoi_before;  // the handler's own EOIs
        // Polling goes on until 0, so two timers that are due together would both be taken at the
        // same tick count. Ids are negative and cannot be mistaken for the 0.
        for (std::int16_t id; (id = quendal::poll_timers(app)) != 0;) {
            if (id == second) second_at.push_back(ticks);
            if (id == once) once_at.push_back(ticks);
        }
    }
    EXPECT_EQ(second_at, (std::vector<int>{18, 36, 54, 72}));
    EXPECT_EQ(once_at, (std::vector<int>{73}));
    EXPECT_EQ(quendal::delete_timer(app, once), 0) << "a taken one-shot is gone";
    EXPECT_EQ(quendal::delete_timer(app, second), 1);
    quendal::restore_tick_handler(app);
    EXPECT_EQ(machine.get_vector(pc::kVectorTimer), app.saved_timer_vector);
}

TEST(SoftTimers, RefusalsAndIds) {
    pc::Machine machine;
    quendal::App app(machine);
    quendal::install_tick_handler(app);
    // An unknown kind and a time of zero are refused with 0, the same answer as when all five
    // places are taken.
    EXPECT_EQ(quendal::create_timer(app, 2, 1000, 0), 0);
    EXPECT_EQ(quendal::create_timer(app, 0, 0, 0), 0);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(quendal::create_timer(app, 0, 100, 0), -i);
    EXPECT_EQ(quendal::create_timer(app, 0, 100, 0), 0) << "a sixth timer";
    EXPECT_EQ(quendal::delete_timer(app, -3), 1);
    EXPECT_EQ(quendal::delete_timer(app, -3), 0);
    EXPECT_EQ(quendal::delete_timer(app, 5), 0);
    // Deleting -3 freed a place but not its id, so an old id cannot hit a newer timer. The refused
    // sixth timer used up no id either, or this would be -7.
    EXPECT_EQ(quendal::create_timer(app, 0, 100, 0), -6) << "ids go on counting down";
    EXPECT_EQ(quendal::poll_timers(app), 0);
}

TEST(SoftTimers, AnExpiredOneShotWaitsToBeTaken) {
    quendal::SoftTimers timers;
    // 100 ms are 1.82 ticks, rounded to 2. The other 998 ticks must neither lose the expiry nor
    // report it a second time.
    const std::int16_t id = timers.create(1, 100, 0);  // 2 ticks
    for (int i = 0; i < 1000; ++i) timers.tick();
    EXPECT_EQ(timers.poll(), id);
    EXPECT_EQ(timers.poll(), 0);
}

TEST(ClockTexts, ZdaTime) {
    // A negative time wraps into the day before: 86400 - 3600 is 82800 seconds, which is 23:00.
    EXPECT_EQ(quendal::zda_time_text(-3600), "230000.00");
    EXPECT_EQ(quendal::zda_time_text(0), "000000.00");
    EXPECT_EQ(quendal::zda_time_text(12 * 3600 + 34 * 60 + 56), "123456.00");
}

TEST(ClockTexts, FromTheDosClock) {
    pc::Machine machine;
    // The clock takes seconds since 1970, and 946684800 is the start of 2000-01-01. It is set
    // before the App is built.
    machine.dos().set_start_time(946684800 + 3 * 86400 + 9 * 3600 + 5 * 60 + 7);  // 2000-01-04 09:05:07
    quendal::App app(machine);
    // The hour is padded with a blank and not a zero, unlike the minutes and seconds.
    EXPECT_EQ(quendal::local_clock_text(app), " 9:05:07");
    EXPECT_EQ(quendal::local_date_text(app), "04/01/00");
    EXPECT_EQ(quendal::seconds_of_day(app), 9 * 3600 + 5 * 60 + 7);
    machine.dos().set_date(1999, 12, 31);
    EXPECT_EQ(quendal::local_date_text(app), "31/12/99");
}

}  // namespace
