// The GGA view against the simulated receiver: empty until the first GGA sentence, then five
// rows drawn in place, character by character where they change.
#include <cstdio>

#include "quendal/receiver/angles.h"
#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;

using quendal::Screen;

// Home: icon 0 ("1"), entry 1 of its list.
const std::vector<std::string> kOpen = {"1", "1"};

void add(std::vector<std::string>& keys, const std::vector<std::string>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
}

// The receiver's form of the simulator's position, as its GGA sentence carries it.
std::string nmea_text(const char* format, double radians) {
    char t[32];
    std::snprintf(t, sizeof t, format, quendal::radians_to_nmea(radians));
    return t;
}

// The five rows of the view (text rows 2 to 6).
void expect_filled(const std::vector<std::string>& t) {
    EXPECT_TRUE(work_cells(t, 2).starts_with("   $GPGGA,")) << t[2];
    EXPECT_EQ(work_cells(t, 2).size(), 3u + 17u) << t[2];  // "$GPGGA,hhmmss.00,"
    EXPECT_EQ(work_cells(t, 3), "     " + nmea_text("%09.4f", 0.8221) + ",N,");
    EXPECT_EQ(work_cells(t, 4), "    " + nmea_text("%010.4f", 0.2251) + ",W,");
    EXPECT_EQ(work_cells(t, 5), "   1,08,1.2,152.3,");
    EXPECT_EQ(work_cells(t, 6), "   M,47.9,M,   ,");
}

bool rows_empty(const std::vector<std::string>& t) {
    for (int r = 1; r < 8; ++r)
        if (!work_cells(t, r).empty()) return false;
    return true;
}

TEST(GgaView, FillsAtOnceWithTheReceiverAsItComes) {
    ScreenRun run;
    run.keys = kOpen;
    add(run.keys, {"@1100", "Esc", "Esc"});
    run.run();
    const auto shown = run.waits_on(Screen::GgaView);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back()->text[0].find("GPGGA"), std::string::npos);
    expect_filled(shown.back()->text);
}

TEST(GgaView, NothingUntilTheFirstSentenceThenOnlyChangedCharactersAreDrawn) {
    peers::receiver::SimConfig quiet;
    quiet.gga_output = false;
    ScreenRun run(quiet);
    run.actions["gga_on"] = [&](quendal::App&) { run.tell_receiver("$PKVR,OUTMES,1,,1"); };
    // A dot of ink in two cells of row 2: the '$', which stays the same, and the units of the
    // seconds, which change every sentence.
    constexpr int kDollarX = 24, kSecondsX = 24 + 8 * 12, kRowY = 16;
    run.actions["mark"] = [&](quendal::App& a) {
        a.machine.video().surface().set_pixel(kDollarX + 7, kRowY + 7, true);
        a.machine.video().surface().set_pixel(kSecondsX + 7, kRowY + 7, true);
    };
    // The view ignores Up: each one only marks a moment to look at the screen.
    run.keys = kOpen;
    add(run.keys, {"Up", "@3000", "Up", "do:gga_on", "@1500", "Up", "do:mark", "@1000", "Up", "Esc", "Esc"});
    add(run.keys, kOpen);
    add(run.keys, {"@1100", "Up", "Esc", "Esc"});
    run.run();
    const auto shown = run.waits_on(Screen::GgaView);
    ASSERT_EQ(shown.size(), 7u);  // the four looks and an Esc, then a look and an Esc
    // The title alone while no GGA sentence has come.
    EXPECT_NE(shown[0]->text[0].find("GPGGA"), std::string::npos);
    EXPECT_TRUE(rows_empty(shown[0]->text));
    EXPECT_TRUE(rows_empty(shown[1]->text));
    expect_filled(shown[2]->text);
    // A sentence later: the seconds were drawn again over the dot, the '$' was not touched.
    EXPECT_TRUE(shown[3]->surface.pixel(kDollarX + 7, kRowY + 7));
    EXPECT_FALSE(shown[3]->surface.pixel(kSecondsX + 7, kRowY + 7));
    EXPECT_NE(work_cells(shown[3]->text, 2), work_cells(shown[2]->text, 2));
    // Opened again, the first sentence draws every character on the cleared view.
    expect_filled(shown[5]->text);
    EXPECT_FALSE(shown[5]->surface.pixel(kDollarX + 7, kRowY + 7));
}

}  // namespace
