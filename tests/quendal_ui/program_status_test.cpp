// The whole program on the simulated receiver: its status and radio sentences keep the status
// column current on the home screen.
#include <gtest/gtest.h>

#include "pc/speaker.h"
#include "tests/support/screen_run.h"

namespace {

// Runs the program on the simulated receiver until `seconds` have passed on the home screen,
// then quits it (F4, Enter, Enter); the screen as it was just before.
pc::Surface screen_after(quendal_test::ScreenRun& run, int seconds) {
    run.keys = {"@" + std::to_string(seconds * 1000), "F4", "Enter", "Enter"};
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.waits.empty());
    return run.waits.empty() ? pc::Surface{} : run.waits.front().surface;
}

TEST(ProgramStatusColumn, ShowsTheReceiversFixSatellitesRadioAndSupply) {
    peers::receiver::SimConfig config;
    config.satellites = 10;
    config.radio_type = 1;
    config.supply_voltage = 12.4;
    config.radio_level = -100;
    quendal_test::ScreenRun run(config);
    const pc::Surface s = screen_after(run, 40);
    // Fix letter box with a letter, "10" satellites, a radio bar to x 236, a full battery.
    EXPECT_TRUE(s.pixel(227, 9) && s.pixel(238, 19));
    EXPECT_TRUE(quendal_test::glyph_on(s, 229, 11, 'G') || quendal_test::glyph_on(s, 229, 11, 'E') ||
                quendal_test::glyph_on(s, 229, 11, 'H'));
    EXPECT_TRUE(s.pixel(236, 52));
    EXPECT_TRUE(s.pixel(235, 61));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(s.pixel(227 + x, 32 + y),
                      ((quendal::program_font()['1'][static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0);
}

// Notes the program plays in 40 s with the receiver reporting a radio level.
std::size_t notes_with_radio_level(int level) {
    peers::receiver::SimConfig config;
    config.radio_level = level;
    quendal_test::ScreenRun run(config);
    auto recorder = std::make_unique<pc::SpeakerRecorder>();
    pc::SpeakerRecorder& notes = *recorder;
    run.machine.speaker().set_backend(std::move(recorder));
    screen_after(run, 40);
    return notes.notes().size();
}

TEST(ProgramStatusColumn, WeakRadioSoundsMelodyThreeOnceOverManySentences) {
    EXPECT_EQ(notes_with_radio_level(-116), notes_with_radio_level(-100) + 3);
}

}  // namespace
