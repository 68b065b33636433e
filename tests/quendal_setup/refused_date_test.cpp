// A receiver whose date the handheld's clock refuses: the box says so, and the date exchange
// still counts the reply that arrived, so start-up goes on to the home screen.
#include <gtest/gtest.h>

#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;
using peers::receiver::SimConfig;

TEST(RefusedDate, TheBoxIsShownAndStartUpReachesHome) {
    struct Case {
        const char* what;
        std::int64_t utc;
        int zone_hours;
    };
    const Case cases[] = {
        {"1979, before the clock's first year", 296827200, 0},  // 1979-05-29 12:00 UTC
        {"2100 once the zone is added", 4102443000, 1},         // 2099-12-31 23:30 UTC, zone +1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimConfig config;
        config.utc_start = c.utc;
        config.zone_hours = c.zone_hours;
        ScreenRun run(config);
        run.keys = {"Esc"};  // closes the box
        EXPECT_EQ(run.run(), kKeysRanOut);
        ASSERT_EQ(run.waits.size(), 2u);
        const Wait& box = run.waits[0];
        EXPECT_EQ(box.top, quendal::Screen::MessageBoxShown);
        EXPECT_TRUE(shows_centred(box.surface, 8, "The date could not")) << box.text[1];
        // The box came while the date exchange waited; its reply still counted.
        EXPECT_EQ(run.waits[1].top, quendal::Screen::Home);
        EXPECT_EQ(run.sim->count_received("PWOFF"), 0u);
        EXPECT_EQ(run.sim->count_received("NAVSEL"), 1u);
        // The next command followed the box at once, not after the exchange's 15 s.
        const auto& got = run.sim->received();
        std::int64_t zda_at = -1, next_at = -1;
        for (std::size_t i = 0; i + 1 < got.size(); ++i)
            if (got[i].body == "$ECGPQ,ZDA") zda_at = got[i].time_ms, next_at = got[i + 1].time_ms;
        ASSERT_GE(zda_at, 0);
        EXPECT_LT(next_at - zda_at, 1000) << "the box was answered at once";
        EXPECT_EQ(run.machine.dos().get_date().year, 2023) << "the clock kept its date";
    }
}

}  // namespace
