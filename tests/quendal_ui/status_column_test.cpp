// The status column's pictures, numbers, blinking and alarms, and the tone player.
#include "quendal/ui/status_column.h"

#include <gtest/gtest.h>

#include "quendal/ui/melody.h"
#include "tests/support/app_rig.h"

namespace {

using namespace quendal;
using quendal_test::AppRig;

// Pixels of an image at (x, y) on the surface.
bool image_at(const pc::Surface& s, int x, int y, const pc::Image& image, bool inverted = false) {
    // Each pixel is compared with the picture's own, flipped when `inverted` is set. Clear pixels
    // count too, so anything drawn over the picture's gaps is also a mismatch.
    for (int r = 0; r < image.height(); ++r)
        for (int c = 0; c < image.width(); ++c)
            if (s.pixel(x + c, y + r) != (image.pixel(c, r) != inverted)) return false;
    return true;
}

// Last x set in row y from x0 on.
int bar_end(const pc::Surface& s, int x0, int y) {
    // Starting one short of x0 makes an empty row give x0 - 1: with x0 = 228 and pixel 228 clear
    // the result is 227.
    int x = x0 - 1;
    while (s.pixel(x + 1, y)) ++x;
    return x;
}

class StatusColumn : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so each starts with its own machine, screen and
    // list of tones. Within a test these carry over from one run() to the next.
    AppRig rig;
};

TEST_F(StatusColumn, DrawnOnceWithTheLetterBoxOnlyForRadioReceivers) {
    rig.run([&] { draw_status_column(rig.app); });
    EXPECT_FALSE(rig.surface().pixel(227, 9));
    EXPECT_TRUE(image_at(rig.surface(), 227, 21, satellite_image()));
    EXPECT_TRUE(image_at(rig.surface(), 227, 42, radio_image()));
    EXPECT_TRUE(image_at(rig.surface(), 227, 59, battery_image()));
    EXPECT_EQ(satellite_image().width(), 10);
    EXPECT_EQ(satellite_image().height(), 10);
    EXPECT_EQ(radio_image().width(), 11);
    EXPECT_EQ(radio_image().height(), 13);
    EXPECT_EQ(battery_image().width(), 12);
    EXPECT_EQ(battery_image().height(), 5);
    // The box's corner was still clear after the first drawing. Only the radio type changes before
    // the second, so the box must come from it.
    rig.state().radio_type = 1;
    rig.run([&] { draw_status_column(rig.app); });
    EXPECT_TRUE(rig.surface().pixel(227, 9));
    EXPECT_TRUE(rig.surface().pixel(238, 19));
}

TEST_F(StatusColumn, TwoDigitNumbers) {
    rig.run([&] {
        show_satellites_and_supply(rig.app, 10, 120);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(rig.surface().pixel(227 + x, 32 + y),
                          ((program_font()['1'][static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0);
        // The units are or-ed over the tens' blank right columns.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(rig.surface().pixel(233 + x, 32 + y),
                          ((program_font()['0'][static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0);
        // A single digit sits at x 229, midway between the places of the tens (227) and the units
        // (233).
        show_satellites_and_supply(rig.app, 7, 120);
        EXPECT_TRUE(rig.glyph_at(229, 32, '7'));
        EXPECT_FALSE(rig.surface().pixel(227, 33));  // the old tens are gone
        show_status_number(rig.app, 0);
        EXPECT_TRUE(rig.glyph_at(229, 9, '0'));
    });
}

TEST_F(StatusColumn, FewSatellitesBlinkTheImage) {
    rig.run([&] {
        draw_status_column(rig.app);
        show_satellites_and_supply(rig.app, 4, 120);
        // The two phases are only compared with each other, so the test does not depend on which
        // one the blink begins with.
        const bool first = image_at(rig.surface(), 227, 21, satellite_image());
        show_satellites_and_supply(rig.app, 4, 120);
        const bool second = image_at(rig.surface(), 227, 21, satellite_image());
        EXPECT_NE(first, second);
        show_satellites_and_supply(rig.app, 5, 120);
        EXPECT_TRUE(image_at(rig.surface(), 227, 21, satellite_image()));
        // Two calls in a row must both show the picture; a blink that was still running would hide
        // it in one of them.
        show_satellites_and_supply(rig.app, 5, 120);
        EXPECT_TRUE(image_at(rig.surface(), 227, 21, satellite_image()));
    });
}

TEST_F(StatusColumn, SupplyBarAndLowSupplyNoticeOncePerDrop) {
    int notices = 0;
    rig.on_wait = [&] {
        if (rig.app.screens.top() == Screen::MessageBoxShown) {
            ++notices;
            EXPECT_TRUE(quendal_test::centred_on(rig.machine.video().surface(), 8, msg(rig.app, 112)));
            // The rig calls on_wait before it looks at its keys, so this Esc is taken in the same
            // wait. Without it the queue would be empty and the rig would end the run.
            rig.keys.push_back("Esc");
        }
    };
    rig.run([&] {
        show_satellites_and_supply(rig.app, 8, 93);
        // 93 lights four pixels, x 228 to 231.
        EXPECT_EQ(bar_end(rig.surface(), 228, 61), 231);
        EXPECT_TRUE(rig.tones().empty());
        show_satellites_and_supply(rig.app, 8, 200);
        EXPECT_TRUE(rig.surface().pixel(235, 61));  // at most 8 pixels: up to the body's end
        show_satellites_and_supply(rig.app, 8, 90);
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(rig.tones().size(), 2u);  // melody 5
        EXPECT_FALSE(rig.surface().pixel(228, 61));
        // Still low, so neither the notice nor the melody comes again, however often the value is
        // reported.
        show_satellites_and_supply(rig.app, 8, 85);
        show_satellites_and_supply(rig.app, 8, 85);
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(rig.tones().size(), 2u);
        show_satellites_and_supply(rig.app, 8, 91);  // rises above: re-armed
        show_satellites_and_supply(rig.app, 8, 90);
        EXPECT_EQ(notices, 2);
        // While the missing-status alarm is up, no low-supply alarm is given.
        show_satellites_and_supply(rig.app, 8, 95);
        // The 95 just before has re-armed the notice, so at 80 only this alarm can hold it back.
        rig.state().status_alarm = 1;
        show_satellites_and_supply(rig.app, 8, 80);
        EXPECT_EQ(notices, 2);
    });
}

TEST_F(StatusColumn, LowSupplyBatteryBlinks) {
    rig.state().status_alarm = 0;
    rig.on_wait = [&] { rig.keys.push_back("Esc"); };
    std::vector<bool> lit;
    rig.run([&] {
        for (int i = 0; i < 4; ++i) {
            show_satellites_and_supply(rig.app, 8, 90);
            // At 90 the bar is empty, so a battery that is showing matches the bare picture
            // exactly. The first call also opens the notice, which the Esc from on_wait answers
            // before the picture is looked at.
            lit.push_back(image_at(rig.surface(), 227, 59, battery_image()));
        }
    });
    EXPECT_EQ(lit, (std::vector<bool>{false, true, false, true}));
}

TEST_F(StatusColumn, RadioLevelBarsAndAlarm) {
    struct Case {
        int ok, level, bar_to;  // bar_to 0: no bar
        // Running total of notes since the start of the test, not the notes of this row alone.
        std::size_t tones_after;
    };
    // The rows run in order and build on each other. The bar steps down between -109 and -110 and
    // again between -114 and -115. Reaching -115 adds three notes; staying there adds none until
    // -114 has been seen, after which the next -115 brings the total to 6.
    const std::vector<Case> cases = {
        {1, -100, 236, 0}, {1, -109, 236, 0}, {1, -110, 233, 0}, {1, -114, 233, 0},
        {1, -115, 230, 3}, {1, -116, 230, 3}, {1, -115, 230, 3},  // melody 3 once
        {1, -114, 233, 3}, {1, -115, 230, 6},                     // re-armed
        {1, -118, 230, 6}, {0, -119, 0, 6},
    };
    rig.run([&] {
        for (const Case& c : cases) {
            show_radio_level(rig.app, c.ok, c.level);
            // The box's right border is at x 237, so a full bar runs into it.
            const int end = bar_end(rig.surface(), 228, 52);
            // With no bar the scan stops at once and gives 227, one left of its start. A bar to
            // 236 touches the border and reads as 237; shorter bars end at their own last pixel.
            EXPECT_EQ(end, c.bar_to == 0 ? 227 : c.bar_to == 236 ? 237 : c.bar_to) << c.level;
            EXPECT_EQ(rig.tones().size(), c.tones_after) << c.level;
        }
    });
    const auto tones = rig.tones();
    // The expected tone goes through the whole-number divisor: 1198180 / 1200 gives 998, so the
    // note is slightly off 1200 Hz.
    EXPECT_NEAR(tones[0], quendal_test::pit_tone(1200), 0.01);
    EXPECT_NEAR(tones[1], quendal_test::pit_tone(1100), 0.01);
    EXPECT_NEAR(tones[2], quendal_test::pit_tone(1200), 0.01);
}

TEST_F(StatusColumn, NoReceptionBlinksTheRadioImage) {
    std::vector<bool> lit;
    rig.run([&] {
        for (int i = 0; i < 3; ++i) {
            show_radio_level(rig.app, 0, -119);
            lit.push_back(image_at(rig.surface(), 227, 42, radio_image()));
        }
    });
    // The first call without reception already hides the picture, and each further call flips it.
    EXPECT_EQ(lit, (std::vector<bool>{false, true, false}));
}

TEST_F(StatusColumn, ModeLetter) {
    struct Case {
        int fix_valid, position_type, differential;
        char letter;
        int state;
    };
    // Without a valid fix the letter is H whatever the other two values are. With one, a zero in
    // either the position type or the differential value gives G. Otherwise type 1 gives E, while
    // 2 and 4 give a question mark and share E's state 0.
    const std::vector<Case> cases = {
        {0, 1, 5, 'H', -1}, {1, 1, 0, 'G', 1}, {1, 0, 5, 'G', 1},
        {1, 1, 5, 'E', 0},  {1, 4, 5, '?', 0}, {1, 2, 5, '?', 0},
    };
    rig.run([&] {
        for (const Case& c : cases) {
            show_mode_letter(rig.app, c.fix_valid, c.position_type, c.differential);
            EXPECT_TRUE(rig.glyph_at(229, 11, static_cast<unsigned char>(c.letter))) << c.letter;
            EXPECT_EQ(rig.state().fix_letter_state, c.state) << c.letter;
        }
    });
}

TEST(Tones, NotesProgramTheTimerAndRestoreTheGate) {
    AppRig rig;
    std::int32_t took = 0;
    rig.run([&] {
        // Bits 0 and 1, the timer gate and speaker data, start clear while bits 4 and 5 are set,
        // so the check after the run shows whether the whole port value was put back.
        rig.machine.outb(0x61, 0x30);
        const std::int32_t t0 = rig.machine.elapsed_ms();
        play_note(rig.app, 1000, 20);  // raised to 75
        took = rig.machine.elapsed_ms() - t0;
        play_note(rig.app, 0, 600);  // a rest: nothing, no pause
        play_note(rig.app, -5, 600);
        // The clock has not moved since the first note ended, so the rests took no time at all.
        EXPECT_EQ(rig.machine.elapsed_ms() - t0, took);
        play_melody(rig.app, 8);
        play_melody(rig.app, 0);
    });
    // 1198180 / 1000 cut to a whole number is 1198. It is still loaded after the rests and
    // melodies 8 and 0, which add no note to the one counted below.
    EXPECT_EQ(rig.machine.speaker().channel2_divisor(), 1198);
    EXPECT_EQ(rig.machine.speaker().port61(), 0x30);
    // ASSERT rather than EXPECT, because the next line indexes the first note.
    ASSERT_EQ(rig.speaker->notes().size(), 1u);
    const auto& note = rig.speaker->notes()[0];
    EXPECT_GE(note.end - note.start, 75 * pc::kMicrosPerMs);
    EXPECT_GE(took, 75);
    // The upper bound leaves 60 ms of slack over the 75 ms minimum length.
    EXPECT_LT(took, 75 + 60);
}

TEST(Tones, AMelodySoundsItsNotesAndSkipsItsRests) {
    AppRig rig;
    rig.run([&] { play_melody(rig.app, 5); });
    ASSERT_EQ(rig.speaker->notes().size(), 2u);
    const auto& second = rig.speaker->notes()[1];
    // Note times are in microseconds, so the 600 ms minimum is scaled to match.
    EXPECT_GE(second.end - second.start, 600 * pc::kMicrosPerMs);
}

}  // namespace
