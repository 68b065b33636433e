// The channel bar graph: layout, bar heights, the details box, the choice of count and mode,
// and its blocks, which go back on every way out.
#include "quendal/screens/channel_bars.h"

#include <gtest/gtest.h>

#include <string>

#include "quendal/core/fatal.h"
#include "tests/support/app_rig.h"

namespace {

using quendal::ChannelRecord;
using quendal::Screen;
using quendal_test::AppRig;

// The defaults describe a rising satellite in state 4, which the details box shows as "In use".
// The azimuth is 123.4 in each record, and the details test relies on it. Numbers are narrowed to
// 16 bits, so arguments must stay within that range.
ChannelRecord record(int channel, int satellite, float elevation, int level, int state = 4, int rising = 1) {
    ChannelRecord r;
    r.channel = static_cast<std::int16_t>(channel);
    r.satellite = static_cast<std::int16_t>(satellite);
    r.elevation = elevation;
    r.azimuth = 123.4f;
    r.rising = static_cast<std::int16_t>(rising);
    r.state = static_cast<std::int16_t>(state);
    r.level = static_cast<std::int16_t>(level);
    return r;
}

// Rows inked in column x from the foot (56) up without a gap, as far as a full bar's top (7).
int inked_height(const pc::Surface& s, int x) {
    // A full bar runs from row 56 up to row 7, both included, so the result is 50 at most. It is 0
    // when the foot itself is blank.
    int y = quendal::kBarBase;
    while (y >= quendal::kBarBase - quendal::kBarFullHeight && s.pixel(x, y)) --y;
    return quendal::kBarBase - y;
}

TEST(BarLayout, WidthAndPitchByChannelCount) {
    struct Case {
        int count, pitch, width;
    };
    // A count of 13 gets the layout of 12. With the bars starting at x 5, the three layouts end at
    // 5 + 5 x 28 = 145, 5 + 12 x 11 = 137 and 5 + 16 x 8 = 133, left of the details text at x 156.
    const Case cases[] = {{5, 28, 14}, {12, 11, 6}, {16, 8, 4}, {13, 11, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(quendal::bar_layout(c.count).pitch, c.pitch);
        EXPECT_EQ(quendal::bar_layout(c.count).width, c.width);
    }
}

TEST(BarHeight, ScaledToFullHeightAndClamped) {
    // 49 x 30 / 60 is 24.5, and the fraction is cut.
    EXPECT_EQ(quendal::bar_height(30.0f, 60, 49), 24);  // level 30 dB
    EXPECT_EQ(quendal::bar_height(45.0f, 90, 49), 24);  // elevation 45.0
    EXPECT_EQ(quendal::bar_height(75.0f, 60, 49), 49);  // above the scale: full height
    EXPECT_EQ(quendal::bar_height(-12.0f, 90, 49), 0);
    // A scale of zero gives no bar instead of a division by zero.
    EXPECT_EQ(quendal::bar_height(50.0f, 0, 49), 0);
}

// Runs the bar graph on a simulated machine. Tests look at the graph through the rig's wait hook,
// because it exists only while the screen is open.
class BarScreen : public ::testing::Test {
protected:
    void SetUp() override {
        rig.app.screens.push(Screen::Home);
        // The bar graph takes the place of the satellite list above Home, so switching pages must
        // leave the stack no deeper than it was.
        rig.app.screens.push(Screen::SatelliteList);
        rig.app.screens.replace(Screen::ChannelBars);
        // Measured before the screen takes its blocks; the tests on memory compare against it
        // after the run.
        memory_before = rig.machine.dos().memory_in_use();
    }
    // Feeds records as the tracking handler would while the bar graph is in front.
    void feed(std::vector<ChannelRecord> records) {
        // The hook holds its own copy of the records and delivers them once, at the first wait
        // with the bar graph in front. It replaces any hook set earlier, so a test with its own
        // hook copies this one first and calls it from there.
        rig.on_wait = [this, records, done = false]() mutable {
            if (done || rig.app.screens.top() != Screen::ChannelBars) return;
            done = true;
            for (const ChannelRecord& r : records) quendal::show_channel_bar(rig.app, r);
        };
    }
    void run() {
        rig.run([&] { quendal::channel_bar_screen(rig.app); });
    }
    // Null while no bar graph is open. The graph is gone after the run, so tests copy what they
    // need during it.
    const quendal::BarGraph* graph() const { return rig.app.satellites.bar_graph.get(); }

    AppRig rig;
    std::size_t memory_before = 0;
};

TEST_F(BarScreen, LevelsInModeZeroAndElevationsInModeOne) {
    rig.app.bar_display_mode = 0;
    feed({record(1, 7, 45.0f, 30), record(2, 9, 10.0f, 75), record(3, 11, 45.0f, 0)});
    std::vector<int> heights;
    bool switched = false;
    // "P" opens the choice of mode and "2" picks its second entry, mode 1.
    rig.keys = {"@10", "P", "2", "@10", "Esc"};
    auto feeding = rig.on_wait;
    rig.on_wait = [&] {
        feeding();
        // The records were fed just above in this same wait, so the first heights already come
        // from them.
        if (graph() && heights.empty()) {
            for (int c = 0; c < 3; ++c) heights.push_back(graph()->bars[static_cast<std::size_t>(c)].drawn_height);
        }
        // Nothing is fed again after the switch, so these heights come from the records kept with
        // the graph. Channel 3 shows it best: no bar at level 0, then 24 for its elevation of 45.
        if (graph() && !switched && rig.app.bar_display_mode == 1) {
            switched = true;
            for (int c = 0; c < 3; ++c) heights.push_back(graph()->bars[static_cast<std::size_t>(c)].drawn_height);
        }
    };
    run();
    ASSERT_EQ(heights.size(), 6u);
    EXPECT_EQ(heights[0], 24);  // 30 dB
    EXPECT_EQ(heights[1], 49);  // 75 dB: full height
    EXPECT_EQ(heights[2], 0);
    EXPECT_EQ(heights[3], 24);  // elevation 45.0
    EXPECT_EQ(heights[4], 5);   // 49 x 10 / 90
    EXPECT_EQ(heights[5], 24);
    EXPECT_EQ(rig.app.bar_display_mode, 1);  // kept for the run
}

TEST_F(BarScreen, BarsAreDrawnAndShrinkOnTheDisplay) {
    rig.app.bar_display_mode = 0;
    rig.app.bar_channel_choice = 7;  // 12 channels: pitch 11, width 6
    // Level 60 is the top of the level scale, which gives exactly the full height of 49.
    feed({record(2, 9, 10.0f, 60)});
    pc::Surface full, shrunk;
    int step = 0;
    auto feeding = rig.on_wait;
    rig.on_wait = [&] {
        feeding();
        if (step == 0 && graph() && graph()->bars[1].drawn_height == 49) {
            full = rig.surface();
            // Feeding the lower level inside the same wait makes the two pictures differ only by
            // this one redraw.
            quendal::show_channel_bar(rig.app, record(2, 9, 10.0f, 30));
            shrunk = rig.surface();
            step = 1;
        }
    };
    rig.keys = {"@10", "Esc"};
    run();
    ASSERT_EQ(step, 1);
    // Bar 2 starts one pitch to the right of bar 1, at x 16.
    const int left = 5 + 11;
    EXPECT_EQ(inked_height(full, left + 3), 50);  // foot to top, corners included
    EXPECT_FALSE(full.pixel(left - 1, 40));
    // A bar of width 6 inks seven columns, x 16 to 22, with blank ones on both sides. Row 40 lies
    // well inside the full bar.
    EXPECT_TRUE(full.pixel(left + 6, 40));
    EXPECT_FALSE(full.pixel(left + 7, 40));
    EXPECT_EQ(inked_height(shrunk, left + 3), 24);
    // Row 8 belonged to the full bar and has to be blank again after shrinking.
    EXPECT_FALSE(shrunk.pixel(left + 3, 8));
}

TEST_F(BarScreen, DetailsBoxFollowsTheSelection) {
    // State 5 and rising 0 differ from the defaults, so the state text and the arrow checked below
    // belong to channel 2 alone.
    feed({record(1, 7, 45.0f, 30), record(2, 12, 33.3f, 41, 5, 0)});
    rig.keys = {"@10", "Right", "@10", "Left", "Left", "Esc"};
    run();
    // The waits after Right show channel 2's values.
    bool seen = false;
    // The first wait whose channel cells read 2 is the one to examine; the loop ends there.
    for (const auto& w : rig.waits) {
        if (quendal_test::text_on(w.surface, 196, 10, "  2")) {
            seen = true;
            EXPECT_TRUE(quendal_test::text_on(w.surface, 172, 20, " 12 \x19"));
            EXPECT_TRUE(quendal_test::text_on(w.surface, 172, 36, "  33.3"));
            EXPECT_TRUE(quendal_test::text_on(w.surface, 172, 44, " 123.4"));
            EXPECT_TRUE(quendal_test::text_on(w.surface, 180, 52, " 41dB"));
            EXPECT_TRUE(quendal_test::text_on(w.surface, 156, 28, rig.app.messages.text(97)));
            // The marker under bar 2 (x 5 + 11 + 3) joined to the box.
            EXPECT_TRUE(w.surface.pixel(19, 58));
            // x 8 is the marker's place under bar 1, which must be cleared once the selection
            // moves on.
            EXPECT_FALSE(w.surface.pixel(8, 58));
            EXPECT_FALSE(w.surface.pixel(8, 61));
            EXPECT_TRUE(w.surface.pixel(100, 61));
            break;
        }
    }
    EXPECT_TRUE(seen);
    // Left twice from channel 2 wraps to the last of the 12 channels.
    EXPECT_TRUE(quendal_test::text_on(rig.waits.back().surface, 196, 10, " 12"));
}

// The text of `n` cells from pixel (x, y), read back with the program's font.
std::string cells_at(const pc::Surface& s, int x, int y, int n) {
    // read_text_grid() reads cells of 8 x 8 pixels from the corner of the picture. The box text
    // starts at x 156 and y 28, off that grid, so it is copied to the corner first.
    pc::Surface shifted;
    for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8 * n; ++px) shifted.set_pixel(px, py, s.pixel(x + px, y + py));
    return pc::read_text_grid(shifted, quendal::program_font()).at(0).substr(0, static_cast<std::size_t>(n));
}

TEST_F(BarScreen, AShorterStateTextLeavesNothingOfTheLongerOne) {
    // Channel 1 tracked, 2 idle, 3 in use: the state row of the box as each is selected.
    feed({record(1, 7, 45.0f, 30, 3), record(2, 0, 0.0f, 0, 0), record(3, 9, 20.0f, 35, 4)});
    rig.keys = {"@10", "Right", "Right", "Left", "Esc"};
    run();
    std::vector<std::string> states;
    for (const auto& w : rig.waits) {
        const std::string s = cells_at(w.surface, 156, 28, 8);
        // Repeats in a row are dropped, so the list shows changes and not the number of waits.
        if (states.empty() || states.back() != s) states.push_back(s);
    }
    // The first "Idle" is channel 1 before its record came. The blanks after the later ones show
    // that the end of "Tracked" and "In use" was wiped.
    EXPECT_EQ(states, (std::vector<std::string>{"Idle    ", "Tracked ", "Idle    ", "In use  ", "Idle    "}));
    // The box's right edge is kept.
    for (int y = 28; y < 36; ++y)
        EXPECT_EQ(rig.waits.back().surface.pixel(221, y), rig.waits.front().surface.pixel(221, y)) << y;
}

TEST_F(BarScreen, CountChoiceLaysTheBarsOutAgain) {
    rig.app.bar_channel_choice = 7;
    feed({record(1, 7, 45.0f, 30), record(10, 3, 80.0f, 50)});
    std::vector<int> counts;
    auto feeding = rig.on_wait;
    // Counts are taken only with the bar graph itself in front, not while the choice box covers
    // it.
    rig.on_wait = [&] {
        feeding();
        if (graph() && rig.app.screens.top() == Screen::ChannelBars &&
            (counts.empty() || counts.back() != graph()->count))
            counts.push_back(graph()->count);
    };
    // "N" opens the choice of count, where "1" picks 5 channels. Up from that first entry wraps to
    // the last, 16.
    rig.keys = {"@10", "Right", "N", "1", "@10", "N", "Up", "Enter", "@10", "Esc"};
    std::vector<quendal::ChannelBar> five, sixteen;
    auto watch = rig.on_wait;
    // A third hook around the other two; each calls the older one first, so the feeding still
    // happens before anything is looked at.
    rig.on_wait = [&] {
        watch();
        if (graph() && graph()->count == 5 && five.empty()) five.assign(graph()->bars.begin(), graph()->bars.end());
        if (graph() && graph()->count == 16 && sixteen.empty())
            sixteen.assign(graph()->bars.begin(), graph()->bars.end());
    };
    run();
    EXPECT_EQ(counts, (std::vector<int>{12, 5, 16}));
    ASSERT_FALSE(five.empty());
    EXPECT_EQ(five[1].left, 5 + 28);
    EXPECT_EQ(five[1].width, 14);
    // Channel 10 is hidden while five are shown, but its record stays and gives the bar its height
    // again under 16.
    EXPECT_EQ(five[9].shown, 0);
    EXPECT_EQ(five[0].drawn_height, 24);  // refilled from its record
    ASSERT_FALSE(sixteen.empty());
    EXPECT_EQ(sixteen[15].left, 5 + 15 * 8);
    EXPECT_EQ(sixteen[15].width, 4);
    EXPECT_EQ(sixteen[9].drawn_height, 43);  // elevation 80: 49 x 80 / 90
    // The choice is the count less 5: 7 stands for 12 channels and 11 for 16.
    EXPECT_EQ(rig.app.bar_channel_choice, 11);
}

TEST_F(BarScreen, BlocksGoBackOnEscAndPageSwitchWithoutGrowingTheStack) {
    std::size_t during = 0;
    rig.on_wait = [&] {
        if (graph()) during = rig.machine.dos().memory_in_use();
    };
    rig.keys = {"PgUp"};
    run();
    // Shows that the screen did take memory, without which the equal figures below would prove
    // nothing.
    EXPECT_GT(during, memory_before);
    EXPECT_EQ(graph(), nullptr);
    EXPECT_EQ(rig.app.satellites.data_flowing, 0);
    EXPECT_EQ(rig.machine.dos().memory_in_use(), memory_before);
    EXPECT_EQ(rig.app.screens.top(), Screen::SatelliteList);
    EXPECT_EQ(rig.app.screens.depth(), 1);
    // Entry: no OUTOFF/OUTON; exit: the four messages off.
    EXPECT_EQ(rig.count_sent("$PKVR,OUTOFF"), 0u);
    EXPECT_EQ(rig.count_sent("$PKVR,TR"), 1u);
    EXPECT_EQ(rig.count_sent("$PKVR,OUTMES,7,,-1"), 1u);
}

TEST_F(BarScreen, BlocksGoBackWhenTheRunEndsInsideTheScreen) {
    rig.keys = {"@10"};  // the keys run out while the bar graph waits
    EXPECT_EQ(rig.run([&] { quendal::channel_bar_screen(rig.app); }), 3);
    // The run was cut off in the middle of a wait, not left by a key, and the blocks still have to
    // be returned.
    EXPECT_EQ(graph(), nullptr);
    EXPECT_EQ(rig.machine.dos().memory_in_use(), memory_before);
}

TEST_F(BarScreen, GarbledValuesStayOutOfTheStatusColumn) {
    // Values far outside their ranges, whose texts would be wider than the cells meant for them.
    feed({record(1, 32000, 1e30f, -32000, 5, 0)});
    rig.keys = {"@10", "Esc"};
    pc::Surface before;
    // The feeding hook is copied into the new one before it is replaced. The picture is taken
    // ahead of the feeding, so the two differ by what the odd record drew.
    rig.on_wait = [&, feeding = rig.on_wait, first = true]() mutable {
        if (first && graph()) {
            first = false;
            before = rig.surface();
        }
        feeding();
    };
    run();
    const pc::Surface& after = rig.waits.back().surface;
    for (int x = 225; x < 240; ++x)
        for (int y = 9; y < 64; ++y) ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
}

TEST_F(BarScreen, NoMemoryForTheBlocksEndsTheProgramWithTheBox) {
    rig.machine.dos().set_memory_limit(memory_before + 100);  // a few blocks, not 32
    EXPECT_EQ(rig.run([&] { quendal::channel_bar_screen(rig.app); }), quendal::kExitFailure);
    EXPECT_NE(rig.machine.console().output().find("| NOT ENOUGH MEMORY |"), std::string::npos);
    EXPECT_EQ(graph(), nullptr);
    // The blocks obtained before the limit was reached are returned as well.
    EXPECT_EQ(rig.machine.dos().memory_in_use(), memory_before);
    // The blocks are taken before the first command, so a failure here leaves the receiver
    // untouched.
    EXPECT_TRUE(rig.sent.empty());
}

TEST_F(BarScreen, RecordsAreIgnoredWhileTheDataDoesNotFlow) {
    quendal::show_channel_bar(rig.app, record(1, 7, 45.0f, 30));  // no bar graph: nothing
    EXPECT_EQ(graph(), nullptr);
    // Channels run from 1 to 16 and are stored at index channel - 1, so 0 and 17 would fall just
    // outside the records and must be ignored.
    feed({record(0, 7, 45.0f, 30), record(17, 7, 45.0f, 30), record(16, 7, 45.0f, 30)});
    // -1 is not a level fed here, so it would show that the hook never saw a graph.
    std::int16_t hidden_level = -1;
    auto feeding = rig.on_wait;
    rig.on_wait = [&] {
        feeding();
        if (graph()) hidden_level = graph()->records[15].level;
    };
    rig.keys = {"@10", "Esc"};
    run();
    EXPECT_EQ(hidden_level, 30);  // channel 16 is kept though only 12 are shown
}

}  // namespace
