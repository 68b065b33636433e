// The deselection grid against the simulated receiver: cursor moves, marks, the limit of eight
// and the SVDSEL command.
#include "quendal/screens/satellite_deselect.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/app_rig.h"

namespace {

using quendal::Screen;
using quendal_test::AppRig;

// The 32 cells form four rows of eight: cell 31 is row 3, column 7, so x is 16 + 7 * 24 = 184 and
// y is 12 + 3 * 12 = 48.
TEST(DeselectGrid, PositionsAndCursorMovesWrapAround) {
    EXPECT_EQ(quendal::grid_x(0), 16);
    EXPECT_EQ(quendal::grid_y(0), 12);
    EXPECT_EQ(quendal::grid_x(31), 184);
    EXPECT_EQ(quendal::grid_y(31), 48);
    struct Case {
        int satellite;
        quendal::KeyCode key;
        int to;
    };
    // Satellites are numbered from 1 and cells from 0, hence the -1 and +1 in the loop below. Up
    // and Down step by eight and wrap modulo 32: from 3, cell 2 - 8 = -6 becomes cell 26,
    // satellite 27. Left and Right step by one and run on into the neighbouring row, so 8 goes to
    // 9. A key that is no arrow leaves the cell as it is.
    const Case cases[] = {
        // clang-format off
        {3, quendal::KeyUp, 27},    {1, quendal::KeyLeft, 32}, {32, quendal::KeyRight, 1},
        {27, quendal::KeyDown, 3},  {9, quendal::KeyUp, 1},    {8, quendal::KeyRight, 9},
        // clang-format on
        {5, quendal::KeyEnter, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(quendal::grid_move(c.satellite - 1, c.key) + 1, c.to) << c.satellite;
}

TEST(DeselectGrid, CommandListsTheMarksInAscendingOrder) {
    std::array<bool, 32> marked{};
    // With no marks the command still goes out in its full form and simply ends after the 0, which
    // is different from the bare query.
    EXPECT_EQ(quendal::svdsel_command(marked), "$PKVR,SVDSEL,,0");
    // The array index is the satellite number less one, so these are 31, 5 and 12. The order of
    // assignment does not matter because the command lists them by index.
    marked[30] = marked[4] = marked[11] = true;
    EXPECT_EQ(quendal::svdsel_command(marked), "$PKVR,SVDSEL,,0,5,12,31");
}

// Whether grid cell k is shown inverted (the cursor): its bottom-right pixel, blank in every
// number, is inked.
bool cursor_on(const pc::Surface& s, int k) { return s.pixel(quendal::grid_x(k) + 15, quendal::grid_y(k) + 7); }
// The mark lies two pixels left of the number's cell, so it can be read whether or not the cursor
// inverts that cell.
bool marked_on(const pc::Surface& s, int k) { return s.pixel(quendal::grid_x(k) - 2, quendal::grid_y(k) + 4); }

class DeselectScreen : public ::testing::Test {
protected:
    // Home goes below the screen under test, so a test can tell that the screen closed by finding
    // Home on top again.
    void SetUp() override {
        rig.attach_sim();
        rig.app.screens.push(Screen::Home);
        rig.app.screens.push(Screen::SatelliteDeselect);
    }
    void run() {
        rig.run([&] { quendal::deselection_screen(rig.app); });
    }
    AppRig rig;
};

TEST_F(DeselectScreen, MarkingFiveTwelveAndThirtyOneSendsThemInOrder) {
    // Cursor starts on 1: Right x4 -> 5; Down -> 13, Left -> 12; Up -> 4, Left x5 -> 31.
    rig.keys = {"Right", "Right", "Right", "Right", "Del",  "Down", "Left",  "Del", "Up",
                "Left",  "Left",  "Left",  "Left",  "Left", "Del",  "Enter", "Esc"};
    run();
    // The bare sentence is the query made on entry. Comparing the whole list also proves that
    // nothing was sent while the marks were being set, only on Enter.
    EXPECT_EQ(rig.received("$PKVR,SVDSEL"), (std::vector<std::string>{"$PKVR,SVDSEL", "$PKVR,SVDSEL,,0,5,12,31"}));
    EXPECT_EQ(rig.sim->settings().svdsel, (std::vector<int>{5, 12, 31}));
    // Output is switched off once and on once, so the pair stays balanced over the visit.
    EXPECT_EQ(rig.received("$PKVR,OUTOFF").size(), 1u);
    EXPECT_EQ(rig.received("$PKVR,OUTON").size(), 1u);
    // The last recorded wait is the one that Esc ended, so its surface still shows the grid with
    // the final marks and cursor.
    const pc::Surface& before_esc = rig.waits.back().surface;
    for (int k : {4, 11, 30}) EXPECT_TRUE(marked_on(before_esc, k)) << k;
    EXPECT_FALSE(marked_on(before_esc, 0));
    EXPECT_TRUE(cursor_on(before_esc, 30));
    EXPECT_FALSE(cursor_on(before_esc, 0));
    EXPECT_EQ(rig.app.screens.top(), Screen::Home);
}

TEST_F(DeselectScreen, UpFromThreeAndLeftFromOneMoveTheCursor) {
    std::vector<pc::Surface> seen;
    // The cursor goes 1, 2, 3, up to 27, back to 3, then 2, 1 and round to 32.
    rig.keys = {"Right", "Right", "Up", "Down", "Left", "Left", "Left", "Esc"};
    run();
    // The cursor only passes through 27, so every recorded wait is searched and not just the last.
    // The check on the top screen keeps pixels of other screens from counting.
    auto cursor_at = [&](int k) {
        for (const auto& w : rig.waits)
            if (w.top == Screen::SatelliteDeselect && cursor_on(w.surface, k)) return true;
        return false;
    };
    EXPECT_TRUE(cursor_at(26));  // Up from 3: 27
    EXPECT_TRUE(cursor_at(31));  // Left from 1: 32
    const pc::Surface& last = rig.waits.back().surface;
    int inverted = 0;
    for (int k = 0; k < 32; ++k) inverted += cursor_on(last, k) ? 1 : 0;
    // Exactly one inverted cell is left, which fails if a move does not restore the cell it came
    // from.
    EXPECT_EQ(inverted, 1);
}

TEST_F(DeselectScreen, NinthMarkShowsMessage117AndDelUnmarks) {
    // Eight Del and Right pairs mark 1 to 8 and leave the cursor on 9, where Del is refused. Esc
    // closes the notice, Left and Del unmark 8, and Right and Del then mark 9.
    rig.keys = {"Del",  "Right", "Del",   "Right", "Del",   "Right", "Del", "Right", "Del", "Right",
                "Del",  "Right", "Del",   "Right", "Del",   "Right", "Del", "Esc",  // the ninth, then its notice
                "Left", "Del",   "Right", "Del",   "Enter", "Esc"};
    run();
    EXPECT_TRUE(rig.notice_shown(rig.app.messages.text(117)));
    // The ninth was refused; after unmarking 8 there is room for 9.
    EXPECT_EQ(rig.sim->settings().svdsel, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}));
    const pc::Surface& last = rig.waits.back().surface;
    EXPECT_FALSE(marked_on(last, 7));
    EXPECT_TRUE(quendal_test::text_on(last, quendal::grid_x(7), quendal::grid_y(7), "08"));  // erasing kept the number
}

TEST_F(DeselectScreen, NoReplyToTheQueryShowsMessage115AndCloses) {
    rig.sim->fail({"$PKVR,SVDSEL", peers::receiver::FailMode::kNoReply});
    // The single Esc is for the notice. The screen then closes without a key of its own.
    rig.keys = {"Esc"};
    run();
    EXPECT_TRUE(rig.notice_shown(rig.app.messages.text(115)));
    EXPECT_EQ(rig.app.screens.top(), Screen::Home);
    EXPECT_GE(rig.machine.elapsed_ms(), 15000);  // the exchange waited its full time
    // Output is switched on again even though the query failed.
    EXPECT_EQ(rig.received("$PKVR,OUTON").size(), 1u);
}

TEST_F(DeselectScreen, AFailedSendShowsMessage115AndTheMarksStay) {
    // Answered, then CTS falls: OUTON and the Enter's command cannot go out.
    rig.sim->fail({"$PKVR,SVDSEL", peers::receiver::FailMode::kDropCts});
    // Satellite 2 is marked and Enter tries to send it. One Esc closes the notice and the last one
    // leaves the grid, so the final wait shows the grid again.
    rig.keys = {"Right", "Del", "Enter", "Esc", "Esc"};
    run();
    EXPECT_TRUE(rig.notice_shown(rig.app.messages.text(115)));
    // The simulator's setting stays empty because the command never reached it, while the mark on
    // the screen is kept.
    EXPECT_TRUE(rig.sim->settings().svdsel.empty());
    const pc::Surface& last = rig.waits.back().surface;
    EXPECT_EQ(rig.waits.back().top, Screen::SatelliteDeselect);
    EXPECT_TRUE(marked_on(last, 1));
}

}  // namespace
