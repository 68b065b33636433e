// The whole program on the simulated receiver: its status and radio sentences keep the status
// column current on the home screen.
#include <gtest/gtest.h>

#include "pc/host/key_script.h"
#include "tests/support/quendal_fixture.h"
#include "tests/support/app_rig.h"

#ifdef QUENDAL_FIXTURE_HAS_SIM_RECEIVER
namespace {

struct NoTyping final : pc::KeySource {
    std::optional<pc::KeyPress> poll_key() override { return std::nullopt; }
};

// Runs the program until `seconds` have passed on the home screen's clock, then quits it
// (F4, Enter, Enter); the screen as it was just before.
pc::Surface screen_after(quendal_test::QuendalRun& run, int seconds) {
    NoTyping none;
    pc::Surface shown;
    bool quitting = false;
    pc::Keyboard& keyboard = run.machine.keyboard();
    pc::host::KeyScript no_keys(run.machine, {});
    keyboard.attach(no_keys);
    keyboard.attach(none);
    keyboard.on_waiting_for_key = [&] {
        if (quitting || run.machine.elapsed_ms() < seconds * 1000) return;
        quitting = true;
        shown = run.machine.video().surface();
        for (const char* k : {"F4", "Enter", "Enter"}) keyboard.push(*pc::key_from_name(k));
    };
    const int status = pc::run(run.machine, [](pc::Machine& m, const std::vector<std::string>& a) {
        return quendal::program_main(m, a);
    }, {});
    keyboard.on_waiting_for_key = nullptr;
    keyboard.detach(none);
    keyboard.detach(no_keys);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(quitting);
    return shown;
}

TEST(ProgramStatusColumn, ShowsTheReceiversFixSatellitesRadioAndSupply) {
    quendal_test::QuendalRun run;
    run.use_shipped_language_file();
    peers::receiver::SimConfig config;
    config.satellites = 10;
    config.radio_type = 1;
    config.supply_voltage = 12.4;
    config.radio_level = -100;
    auto& sim = run.attach_sim_receiver(1, config);
    const pc::Surface s = screen_after(run, 40);
    using quendal_test::AppRig;
    // Fix letter box with a letter, "10" satellites, a radio bar to x 236, a full battery.
    EXPECT_TRUE(s.pixel(227, 9) && s.pixel(238, 19));
    EXPECT_TRUE(quendal_test::glyph_on(s, 229, 11, 'G') || quendal_test::glyph_on(s, 229, 11, 'E') || quendal_test::glyph_on(s, 229, 11, 'H'));
    EXPECT_TRUE(s.pixel(236, 52));
    EXPECT_TRUE(s.pixel(235, 61));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(s.pixel(227 + x, 32 + y), ((quendal::program_font()['1'][static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0);
    (void)sim;
}

// Notes the program plays in 40 s with the receiver reporting a radio level.
std::size_t notes_with_radio_level(int level) {
    quendal_test::QuendalRun run;
    run.use_shipped_language_file();
    auto recorder = std::make_unique<pc::SpeakerRecorder>();
    pc::SpeakerRecorder& notes = *recorder;
    run.machine.speaker().set_backend(std::move(recorder));
    peers::receiver::SimConfig config;
    config.radio_level = level;
    run.attach_sim_receiver(1, config);
    screen_after(run, 40);
    return notes.notes().size();
}

TEST(ProgramStatusColumn, WeakRadioSoundsMelodyThreeOnceOverManySentences) {
    EXPECT_EQ(notes_with_radio_level(-116), notes_with_radio_level(-100) + 3);
}

}  // namespace
#endif
