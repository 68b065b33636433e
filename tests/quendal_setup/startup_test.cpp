// Whole start-ups against the simulated receiver.
#include <gtest/gtest.h>

#include "quendal/core/app.h"
#include "quendal/setup/startup.h"
#include "tests/quendal_setup/setup_rig.h"

namespace {

using namespace quendal_setup_test;
using peers::receiver::SimConfig;

SimConfig model(const char* number) {
    SimConfig c;
    c.model = number;
    return c;
}

TEST(Startup, ReachesHomeForEveryAcceptedModel) {
    struct Case { const char* number; const char* family; const char* label; };
    const Case cases[] = {
        {"4101", "MELDRAK", "4101 W"}, {"4102", "MELDRAK", "4102 W"},
        {"2101", "ORVANTIS", "2101 W"}, {"2102", "ORVANTIS", "2102 W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        SetupRun run(model(c.number));
        EXPECT_EQ(run.run(), kKeysRanOut);
        ASSERT_EQ(run.waits.size(), 1u);
        const Wait& home = run.waits[0];
        EXPECT_EQ(home.top, quendal::Screen::Home);
        const std::string family(c.family), label(c.label);
        ASSERT_EQ(run.startup_screen.size(), 8u);
        EXPECT_EQ(run.startup_screen[6].substr(0, 8), "QUENDAL2");
        EXPECT_EQ(run.startup_screen[7].substr(0, 8), "09/10/00");
        EXPECT_EQ(run.startup_screen[6].substr(28 - family.size(), family.size()), family) << run.startup_screen[6];
        EXPECT_EQ(run.startup_screen[7].substr(28 - label.size(), label.size()), label) << run.startup_screen[7];
        EXPECT_EQ(home.text[1].substr(28 - family.size(), family.size()), family) << home.text[1];
        EXPECT_EQ(home.text[2].substr(28 - label.size(), label.size()), label) << home.text[2];
        EXPECT_TRUE(row_has(home.text, 0, "GPS terminal")) << home.text[0];
        for (const auto& row : home.text) std::printf("|%s|\n", row.c_str());
    }
}

}  // namespace
