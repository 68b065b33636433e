// The screens in whole-program runs against the simulated receiver, from the home screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen_run.h"

namespace {

using quendal::Screen;
using quendal_test::ScreenRun;

// Throws for a row that does not exist. Trailing blanks are kept, so fixed columns can be cut out
// even where nothing is drawn.
std::string row(const std::vector<std::string>& text, int r) { return text.at(static_cast<std::size_t>(r)); }
// The value part of a date-time row: text columns 19 to 27.
std::string value(const std::vector<std::string>& text, int r) { return row(text, r).substr(19, 9); }

// The last wait with `top` in front.
const quendal_test::Wait* last_wait(const ScreenRun& run, quendal::ScreenId top) {
    // The index is compared before it is lowered, so the unsigned counter never wraps inside the
    // loop, and an empty list falls through to the null result, which callers must check for. The
    // pointer refers into run.waits and must not outlive the run.
    for (std::size_t i = run.waits.size(); i-- > 0;)
        if (run.waits[i].top == top) return &run.waits[i];
    return nullptr;
}

// The clock pictogram (5) opens the date-and-time screen at once.
std::vector<std::string> date_time_keys(std::vector<std::string> then) {
    std::vector<std::string> keys = {"5", "@1500"};
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
}

TEST(DateTimeProgram, ZoneEditsAreSentAndShownBackFromTheReply) {
    struct Case {
        const char* typed;
        int hours, minutes;
        const char* shown;
    };
    const Case cases[] = {{"-0330", -3, 30, "-03:30"}, {"+0545", 5, 45, "+05:45"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScreenRun run;
        std::vector<std::string> keys = {"O"};
        // Turns the text into one key per character: "-0330" gives the five keys -, 0, 3, 3 and 0.
        for (const char* p = c.typed; *p; ++p) keys.emplace_back(1, *p);
        keys.insert(keys.end(), {"Enter", "@1500", "O", "Esc", "Esc"});
        run.keys = date_time_keys(keys);
        EXPECT_EQ(run.run(), quendal_test::kKeysRanOut);
        const auto sets = run.received_starting("$ECZDA");
        ASSERT_FALSE(sets.empty());
        // The comma in front ties the match to whole fields: ",5,45" does not match a sentence
        // that ends in 15,45.
        EXPECT_TRUE(sets.back().ends_with("," + std::to_string(c.hours) + "," + std::to_string(c.minutes)))
            << sets.back();
        EXPECT_EQ(run.received_starting("$ECGPQ,ZDA").size(), 3u);  // start-up, entry, after the change
        EXPECT_EQ(run.sim->settings().zone_hours, c.hours);
        EXPECT_EQ(run.sim->settings().zone_minutes, c.minutes);
        const auto* shown = last_wait(run, Screen::DateTime);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(value(shown->text, 2).substr(0, 6), c.shown);
        // Editing again starts from the zone as the reply gave it.
        const auto* editor = last_wait(run, Screen::EditorShown);
        // The last wait in the editor belongs to the second O, pressed after the reply, so this is
        // a starting value and not what was typed.
        ASSERT_NE(editor, nullptr);
        EXPECT_NE(row(editor->text, 1).find(c.shown), std::string::npos);
    }
}

TEST(DateTimeProgram, TwoDigitYearsAreSentWithTheirCentury) {
    struct Case {
        const char* yy;
        const char* year;
    };
    const Case cases[] = {{"97", "2097"}, {"01", "2001"}, {"98", "1998"}, {"99", "1999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yy);
        ScreenRun run;
        run.keys = date_time_keys(
            {"D", "1", "5", "0", "6", std::string(1, c.yy[0]), std::string(1, c.yy[1]), "Enter", "@500", "Esc"});
        run.run();
        const auto sets = run.received_starting("$ECZDA");
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_NE(sets.back().find(std::string(",15,06,") + c.year + ","), std::string::npos) << sets.back();
    }
}

TEST(DateTimeProgram, DateChangeShowsPlaceholderUntilTheReplyFourSecondsLater) {
    ScreenRun run;
    // x is no key of the screen: it only marks the moment right after the change.
    run.keys = date_time_keys({"D", "1", "5", "0", "6", "0", "1", "Enter", "x", "@3500", "x", "@1000", "Esc"});
    run.run();
    std::vector<const quendal_test::Wait*> shown;
    for (const auto& w : run.waits)
        if (w.top == Screen::DateTime) shown.push_back(&w);
    ASSERT_GE(shown.size(), 4u);
    // Counts from the end, so waits before the change do not matter: 1 is the wait at Esc, 2 the
    // second x and 3 the first x. The two pauses add up to 4.5 seconds, so the re-query falls
    // between 2 and 1.
    const auto date_row = [&](std::size_t from_end) {
        return row(shown[shown.size() - from_end]->text, 4).substr(20, 8);
    };
    EXPECT_EQ(date_row(3), "--/--/--");                         // right after the change
    EXPECT_EQ(date_row(2), "--/--/--");                         // 3.5 s on: no reply yet
    EXPECT_EQ(date_row(1), "15/06/01");                         // the reply set the handheld's clock, and is shown
    ASSERT_EQ(run.received_starting("$ECGPQ,ZDA").size(), 3u);  // start-up, entry, four seconds after the change
    const auto sets = run.received_starting("$ECZDA");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].find(",15,06,2001,"), std::string::npos) << sets[0];
}

TEST(DateTimeProgram, LocalHalfPastMidnightInZonePlusOneSetsUtc2330) {
    ScreenRun run;
    run.keys = date_time_keys(
        {"O", "+", "0", "1", "0", "0", "Enter", "@1500", "T", "0", "0", "3", "0", "0", "0", "Enter", "@500", "Esc"});
    run.run();
    const auto sets = run.received_starting("$ECZDA");
    ASSERT_EQ(sets.size(), 2u);  // the zone, then the time
    // 00:30 less the one hour set just before gives 23:30. The date is left unchecked, since this
    // test does not set the handheld's clock.
    EXPECT_TRUE(sets.back().starts_with("$ECZDA,233000.00,")) << sets.back();
    EXPECT_TRUE(sets.back().ends_with(",1,0")) << sets.back();
    // The UTC row waits for the reply.
    bool placeholder = false;
    for (const auto& w : run.waits)
        placeholder = placeholder || (w.top == Screen::DateTime && row(w.text, 6).substr(20, 8) == "--:--:--");
    EXPECT_TRUE(placeholder);
}

TEST(DateTimeProgram, NoFreeTimerShowsMessage116AndTheScreenStillWorks) {
    ScreenRun run;
    run.sample_screens = true;
    run.keys = date_time_keys({"Esc", "O", "+", "0", "2", "0", "0", "Enter", "@1500", "Esc"});
    run.run([](quendal::App& app) {
        // Five timers taken before the screen opens fill the table. The entry notice that follows
        // from this is what the first Esc in the keys closes.
        for (int i = 0; i < 5; ++i) quendal::create_timer(app, 0, 3600000, 0);
    });
    EXPECT_TRUE(quendal_test::any_frame_shows(run.frames, 8, "No clock refresh"));
    EXPECT_EQ(run.sim->settings().zone_hours, 2);
    const auto* shown = last_wait(run, Screen::DateTime);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(value(shown->text, 2).substr(0, 6), "+02:00");
}

// 4 opens the satellites pictogram's list; 2 the satellite list, 3 the deselection grid.
TEST(SatelliteProgram, PagesSwitchWithoutGrowingTheStack) {
    ScreenRun run;
    run.keys = {"4", "2", "@1500", "PgDn", "@1500", "PgUp", "@500", "PgDn", "@500", "PgUp", "@500", "Esc", "Esc"};
    run.run();
    std::vector<quendal::ScreenId> tops;
    for (const auto& w : run.waits)
        if (tops.empty() || tops.back() != w.top) tops.push_back(w.top);
    // Four page turns followed by a single Esc lead back to the choice list: a page replaces the
    // other on the stack instead of being pushed on top of it.
    const std::vector<quendal::ScreenId> expected = {
        Screen::Home,          Screen::ChoiceListShown, Screen::SatelliteList,
        Screen::ChannelBars,   Screen::SatelliteList,   Screen::ChannelBars,
        Screen::SatelliteList, Screen::ChoiceListShown, Screen::Home};
    EXPECT_EQ(tops, expected);
    const auto* list = last_wait(run, Screen::SatelliteList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(row(list->text, 0).substr(26, 3), "1/2");
    // The simulator's eight tracked satellites fill the first eight rows.
    int listed = 0;
    // Slots run down two columns of seven rows, 13 characters wide and 15 apart: slot 9 is in row
    // 9 % 7 + 1 = 3, from column 9 / 7 * 15 = 15. A slot of blanks is free.
    for (int slot = 0; slot < 14; ++slot) {
        const std::string r = row(list->text, slot % 7 + 1).substr(static_cast<std::size_t>(slot / 7 * 15), 13);
        listed += r != std::string(13, ' ') ? 1 : 0;
    }
    EXPECT_EQ(listed, 8);
    const auto* bars = last_wait(run, Screen::ChannelBars);
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(row(bars->text, 0).substr(26, 3), "2/2");
    EXPECT_EQ(run.received_starting("$PKVR,TR").size(), 5u);            // each page's entry
    EXPECT_EQ(run.received_starting("$PKVR,OUTMES,4,,-1").size(), 5u);  // and its exit
    EXPECT_EQ(run.app, nullptr);
}

TEST(SatelliteProgram, DeselectionIsSentAndReadBackOnTheNextVisit) {
    ScreenRun run;
    // The grid has eight cells to a row, and cell k is satellite k + 1. Four Rights reach
    // satellite 5; Down and Left lead to 13 and then 12; Up goes to 4, and five Lefts pass 3, 2
    // and 1, wrap round to 32 and end on 31.
    run.keys = {"4",    "3",    "@500", "Right", "Right", "Right", "Right", "Del",  "Down", "Left", "Del",  "Up",
                "Left", "Left", "Left", "Left",  "Left",  "Del",   "Enter", "@500", "Esc",  "3",    "@500", "Esc"};
    run.run();
    EXPECT_EQ(run.sim->settings().svdsel, (std::vector<int>{5, 12, 31}));
    const auto sets = run.received_starting("$PKVR,SVDSEL");
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[1], "$PKVR,SVDSEL,,0,5,12,31");
    // Second visit: the marks come from the receiver's reply.
    const auto* again = last_wait(run, Screen::SatelliteDeselect);
    ASSERT_NE(again, nullptr);
    // Probes one pixel in the cell of each deselected satellite: k = 11 is column 3 of row 1, so x
    // = 3 * 24 + 14 = 86 and y = 12 + 16 = 28.
    for (int k : {4, 11, 30}) EXPECT_TRUE(again->surface.pixel(k % 8 * 24 + 16 - 2, k / 8 * 12 + 12 + 4)) << k;
    // Satellite 1 was not marked. Without this check, a grid with all its cells marked would pass
    // too.
    EXPECT_FALSE(again->surface.pixel(16 - 2, 12 + 4));
}

}  // namespace
