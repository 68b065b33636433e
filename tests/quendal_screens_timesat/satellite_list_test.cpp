// The satellite list: row texts, the 14 slots and how satellites keep, lose and take rows.
#include "quendal/screens/satellite_list.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/support/app_rig.h"

namespace {

using quendal::ChannelRecord;
using quendal::Screen;
using quendal_test::AppRig;

// The defaults describe a satellite that is listed with the letter U, so a test names only the
// values it is about.
ChannelRecord record(int channel, int satellite, float elevation = 40.0f, float azimuth = 200.0f, int rising = 1,
                     int state = 4, int level = 45) {
    ChannelRecord r;
    r.channel = static_cast<std::int16_t>(channel);
    r.satellite = static_cast<std::int16_t>(satellite);
    r.elevation = elevation;
    r.azimuth = azimuth;
    r.rising = static_cast<std::int16_t>(rising);
    r.state = static_cast<std::int16_t>(state);
    r.level = static_cast<std::int16_t>(level);
    return r;
}

// The 13 characters of slot i's row as the screen shows them.
std::string row_text(AppRig& rig, int slot) {
    // Slot positions are in pixels and characters are 8 pixels wide and high: slot 7 at x 120, y 8
    // is read from text row 1, columns 15 to 27.
    return rig.text()[static_cast<std::size_t>(quendal::slot_y(slot) / 8)].substr(
        static_cast<std::size_t>(quendal::slot_x(slot) / 8), 13);
}

// Gives the index of the slot holding the satellite, or -1 when it has no row.
int slot_of(AppRig& rig, int satellite) {
    const auto& slots = rig.app.satellites.list.slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].satellite == satellite) return static_cast<int>(i);
    return -1;
}

TEST(SatelliteRow, TextAndStateLetter) {
    struct Case {
        ChannelRecord r;
        const char* text;
    };
    // The text ends just before the state letter, which is checked separately below. Fractions are
    // cut off and not rounded: 45.7 gives 45, 359.9 gives 359 and -8.6 gives -8. An elevation that
    // is not a number is shown like the lowest one, as -9.
    const Case cases[] = {
        {record(1, 5, 45.7f, 123.9f, 1), " 5 45 123 \x18 "},
        {record(2, 17, -12.4f, 7.0f, 0), "17 -9   7 \x19 "},  // below -9 shown as -9
        {record(3, 9, -8.6f, 359.9f, 1), " 9 -8 359 \x18 "},
        {record(4, 30, 0.5f, 0.0f, 7), "30  0   0 \x19 "},  // only 1 counts as rising
        // Values from a garbled line stay within the row's fields.
        {record(5, 3, std::numeric_limits<float>::quiet_NaN(), 1e30f), " 3 -9 9999 \x18 "},
        {record(6, 3, 1e30f, -1e30f), " 3 999 -999 \x18 "},
    };
    for (const Case& c : cases) EXPECT_EQ(quendal::satellite_row_text(c.r), c.text);
    // Indexed by state: 1 and 3 share R, 4 gives U and 5 gives S, while 0, 2 and 6 stay blank.
    const char letters[] = {' ', 'R', ' ', 'R', 'U', 'S', ' '};
    for (int state = 0; state < 7; ++state) EXPECT_EQ(quendal::satellite_state_letter(state), letters[state]);
}

TEST(SatelliteSlots, LayoutTwoColumnsOfSeven) {
    EXPECT_EQ(quendal::slot_x(0), 0);
    EXPECT_EQ(quendal::slot_y(0), 8);
    EXPECT_EQ(quendal::slot_y(6), 56);
    EXPECT_EQ(quendal::slot_x(7), 120);
    EXPECT_EQ(quendal::slot_y(7), 8);
    EXPECT_EQ(quendal::slot_x(13), 120);
    EXPECT_EQ(quendal::slot_y(13), 56);
}

TEST(SatelliteSlots, FifteenthSatelliteWaitsForAFreeRow) {
    AppRig rig;
    // Channels 1 to 14 carry satellites 11 to 24, so satellite n lands in slot n - 11 and all the
    // rows are taken.
    for (int ch = 1; ch <= 14; ++ch) quendal::show_channel_row(rig.app, record(ch, ch + 10));
    EXPECT_EQ(row_text(rig, 0), "11 40 200 \x18 U");
    EXPECT_EQ(row_text(rig, 13), "24 40 200 \x18 U");
    // With no free row the record leaves no trace in the slots.
    quendal::show_channel_row(rig.app, record(15, 31, 12.0f, 80.0f, 0, 1));
    EXPECT_EQ(slot_of(rig, 31), -1);
    // Channel 3 reports a deselected satellite: its row goes blank and the next record of
    // the waiting satellite takes it.
    quendal::show_channel_row(rig.app, record(3, 13, 40.0f, 200.0f, 1, 2));
    // Satellite 13 came in on channel 3 and so held slot 2. The row must be blanked on the display
    // as well as freed in the list.
    EXPECT_EQ(row_text(rig, 2), std::string(13, ' '));
    EXPECT_EQ(slot_of(rig, 13), -1);
    // Freeing a row does not bring the satellite in by itself; the same record has to arrive
    // again.
    quendal::show_channel_row(rig.app, record(15, 31, 12.0f, 80.0f, 0, 1));
    EXPECT_EQ(slot_of(rig, 31), 2);
    EXPECT_EQ(row_text(rig, 2), "31 12  80 \x19 R");
}

TEST(SatelliteSlots, SatelliteMovingToAnotherChannelKeepsItsRow) {
    AppRig rig;
    quendal::show_channel_row(rig.app, record(1, 4));
    quendal::show_channel_row(rig.app, record(3, 22, 30.0f));
    quendal::show_channel_row(rig.app, record(5, 8));
    // The idle records below mean something only if 22 starts out in the middle row, with
    // neighbours on both sides.
    ASSERT_EQ(slot_of(rig, 22), 1);
    quendal::show_channel_row(rig.app, record(7, 22, 31.0f));               // picked up on channel 7
    // An idle record names no satellite, so the row to clear is found by its channel. The slot
    // must already have been moved to channel 7 here, or this late record from channel 3 would
    // wipe a satellite that is still being received.
    quendal::show_channel_row(rig.app, record(3, 0, 0.0f, 0.0f, 0, 0, 0));  // channel 3 goes idle
    EXPECT_EQ(slot_of(rig, 22), 1);
    EXPECT_EQ(rig.app.satellites.list.slots[1].channel, 7);
    // The elevation has changed from 30 to 31, so the row was redrawn in place from the new
    // channel's record.
    EXPECT_EQ(row_text(rig, 1), "22 31 200 \x18 U");
    // Its new channel's idle record frees the row.
    quendal::show_channel_row(rig.app, record(7, 0, 0.0f, 0.0f, 0, 0, 0));
    EXPECT_EQ(slot_of(rig, 22), -1);
    EXPECT_EQ(row_text(rig, 1), std::string(13, ' '));
}

TEST(SatelliteSlots, StatesZeroAndTwoAndBadChannelsAreNotListed) {
    AppRig rig;
    quendal::show_channel_row(rig.app, record(2, 9, 40.0f, 200.0f, 1, 0));
    quendal::show_channel_row(rig.app, record(2, 9, 40.0f, 200.0f, 1, 2));
    // Channels 0, 17 and -3 come with an otherwise listable record, so it is the channel number
    // alone that keeps them out.
    quendal::show_channel_row(rig.app, record(0, 9));
    quendal::show_channel_row(rig.app, record(17, 9));
    quendal::show_channel_row(rig.app, record(-3, 9));
    EXPECT_EQ(slot_of(rig, 9), -1);
    // The same satellite with a valid channel and state 5 takes slot 0, which shows that none of
    // the records before it used up a row.
    quendal::show_channel_row(rig.app, record(2, 9, 40.0f, 200.0f, 1, 5));
    EXPECT_EQ(row_text(rig, 0), " 9 40 200 \x18 S");
}

TEST(SatelliteListScreen, EntrySequenceAndPageSwitchWithoutGrowingTheStack) {
    AppRig rig;
    rig.app.screens.push(Screen::Home);
    rig.app.screens.push(Screen::SatelliteList);
    rig.keys = {"PgDn"};
    rig.run([&] { quendal::satellite_list_screen(rig.app); });
    // The full order matters: the four messages are first set with 6, then TR goes out, and the
    // switch to 1 happens between OUTOFF and OUTON. The four with -1 come last, when the screen is
    // left.
    const std::vector<std::string> expected = {
        "$PKVR,OUTMES,4,,6", "$PKVR,OUTMES,5,,6",  "$PKVR,OUTMES,6,,6",  "$PKVR,OUTMES,7,,6",  "$PKVR,TR",
        "$PKVR,OUTOFF",      "$PKVR,OUTMES,4,,1",  "$PKVR,OUTMES,5,,1",  "$PKVR,OUTMES,6,,1",  "$PKVR,OUTMES,7,,1",
        "$PKVR,OUTON",       "$PKVR,OUTMES,4,,-1", "$PKVR,OUTMES,5,,-1", "$PKVR,OUTMES,6,,-1", "$PKVR,OUTMES,7,,-1",
    };
    EXPECT_EQ(rig.sent, expected);
    // PgDn puts the bars in the place of the list instead of on top of it, so paging back and
    // forth does not pile up screens.
    EXPECT_EQ(rig.app.screens.top(), Screen::ChannelBars);
    EXPECT_EQ(rig.app.screens.depth(), 1);
    const std::string header = rig.waits.front().text[0];
    EXPECT_EQ(header.substr(0, 2), "Sv");
    EXPECT_EQ(header.substr(26, 3), "1/2");
    // The left column's 13 characters end at x 104 and the right column starts at 120, so the
    // divider at 112 runs in the gap.
    EXPECT_TRUE(rig.surface().pixel(112, 30));  // the column divider
}

TEST(SatelliteListScreen, AFailedEntryCommandShowsMessage115AndCloses) {
    AppRig rig;
    rig.app.screens.push(Screen::Home);
    rig.app.screens.push(Screen::SatelliteList);
    // Only this exact sentence is refused. The others are accepted, so the counts below show what
    // the screen chose to send after the failure.
    rig.refuse = [](std::string_view s) { return s == "$PKVR,TR"; };
    rig.keys = {"Esc"};
    rig.run([&] { quendal::satellite_list_screen(rig.app); });
    EXPECT_TRUE(rig.notice_shown(rig.app.messages.text(115)));
    EXPECT_EQ(rig.app.screens.top(), Screen::Home);
    // OUTOFF and OUTON still go out; nothing is switched on after the failure.
    EXPECT_EQ(rig.count_sent("$PKVR,OUTOFF"), 1u);
    EXPECT_EQ(rig.count_sent("$PKVR,OUTON"), 1u);
    // The count goes by prefix, and this one matches neither the entry command ending in 6 nor the
    // one ending in -1.
    EXPECT_EQ(rig.count_sent("$PKVR,OUTMES,4,,1"), 0u);
}

}  // namespace
