// The key readers, the common keys, the key-help box and the receiver-silence watchdog.
#include "quendal/ui/key_readers.h"

#include <gtest/gtest.h>

#include "quendal/ui/key_help.h"
#include "quendal/ui/keycodes.h"
#include "quendal/ui/status_column.h"
#include "tests/support/app_rig.h"

namespace {

using namespace quendal;
using quendal_test::AppRig;

// The part may stand anywhere within a row. An empty part matches the first row, so a check with
// an empty message would pass without proving anything.
bool has_row(const std::vector<std::string>& text, const std::string& part) {
    for (const std::string& row : text)
        if (row.find(part) != std::string::npos) return true;
    return false;
}

TEST(KeyReaders, ExtendedKeysAre500PlusScanAndPendingKeyComesFirst) {
    AppRig rig;
    rig.keys = {"F1", "a", "PgDn"};
    std::vector<KeyCode> got;
    rig.run([&] {
        got.push_back(wait_key(rig.app));
        // Set while 'a' is still queued: the pending key must come out first and 'a' on the read
        // after it. Reading it also clears it, otherwise the same key would be returned again.
        rig.app.ui.pending_key = KeyDel;
        got.push_back(wait_key(rig.app));
        got.push_back(wait_key(rig.app));
        got.push_back(wait_key_or_timer(rig.app));
    });
    EXPECT_EQ(got, (std::vector<KeyCode>{KeyF1, KeyDel, 'a', KeyPgDn}));
    EXPECT_EQ(rig.app.ui.pending_key, 0);
}

TEST(KeyReaders, TimedReaderGivesZeroAfterOneSecondAndTimerReaderTheTimerId) {
    AppRig rig;
    rig.tick_handler = false;  // put in place by the body, after the timed read
    // No keys are queued here, so the rig must not end the run at the first wait; the reader has
    // to sit through its whole second.
    rig.end_when_keys_run_out = false;
    std::int32_t start = 0, end = 0;
    KeyCode timed = -99, timer_key = 0;
    std::int16_t id = 0;
    rig.run([&] {
        start = rig.machine.elapsed_ms();
        // The start value of -99 makes the expected 0 a real result of the read and not the
        // variable's untouched content.
        timed = wait_key_timed(rig.app);
        end = rig.machine.elapsed_ms();
        install_tick_handler(rig.app);
        id = create_timer(rig.app, 1, 500, 0);
        timer_key = wait_key_or_timer(rig.app);
        restore_tick_handler(rig.app);
    });
    EXPECT_EQ(timed, 0);
    EXPECT_GT(end - start, 1000);
    EXPECT_LT(end - start, 1100);
    // Timer ids are negative and keys are positive, so one return value can carry either, and a
    // caller can tell them apart by the sign.
    EXPECT_LT(id, 0);
    EXPECT_EQ(timer_key, id);
}

TEST(KeyReaders, KeyArrivingAsTheTimedSecondRunsOutIsReturned) {
    AppRig rig;
    rig.end_when_keys_run_out = false;  // the key comes from on_wait
    rig.on_wait = [&] {
        // The key turns up in the last 50 ms of the one-second wait, and the reader must return it
        // and not the 0 of a time-out. The limit on waits stops the feeding if the reader never
        // takes a key.
        if (rig.machine.elapsed_ms() >= 950 && rig.keys.empty() && rig.waits.size() < 1000) rig.keys = {"x"};
    };
    KeyCode key = 0;
    rig.run([&] { key = wait_key_timed(rig.app); });
    EXPECT_EQ(key, 'x');
}

TEST(CommonKeys, EscF2F4AndOthers) {
    AppRig rig;
    rig.app.screens.push(Screen::Home);
    rig.run([&] {
        // The result says whether the key was used: with radio type 0, F2 is turned down and the
        // stack stays as it is, with type 2 it opens the position screen.
        EXPECT_EQ(handle_common_key(rig.app, KeyF2), 0);  // radio_type 0
        EXPECT_EQ(rig.app.screens.top(), Screen::Home);
        EXPECT_EQ(rig.app.screens.depth(), 0);
        rig.state().radio_type = 2;
        EXPECT_EQ(handle_common_key(rig.app, KeyF2), 1);
        EXPECT_EQ(rig.app.screens.top(), Screen::Position);
        // F2 does not look at what is already in front, so a second position screen goes on top of
        // the first. That is why two Esc presses are needed to get back to Home.
        EXPECT_EQ(handle_common_key(rig.app, KeyF2), 1);  // again over itself
        EXPECT_EQ(rig.app.screens.depth(), 2);
        EXPECT_EQ(handle_common_key(rig.app, KeyEsc), 1);
        EXPECT_EQ(handle_common_key(rig.app, KeyEsc), 1);
        EXPECT_EQ(rig.app.screens.top(), Screen::Home);
        EXPECT_EQ(handle_common_key(rig.app, KeyF4), 1);
        EXPECT_EQ(rig.app.screens.top(), Screen::PowerOffConfirm);
        EXPECT_EQ(handle_common_key(rig.app, 'x'), 0);
    });
    EXPECT_TRUE(rig.waits.empty());
}

TEST(KeyHelp, HomeHasSevenLinesOnTwoPagesAndTheClosingKeyReachesTheScreen) {
    AppRig rig;
    rig.app.screens.push(Screen::Home);
    const pc::Surface before = rig.surface();
    // The screen's own read takes F1, the box takes the other three. The "3" closes the box and is
    // left as the pending key, so the second read returns it without another wait, which makes
    // four waits and not five.
    rig.keys = {"F1", "PgDn", "PgUp", "3"};
    KeyCode reached = 0;
    ScreenId top_in_box = 0;
    rig.run([&] {
        const KeyCode key = wait_key(rig.app);
        // Zero even though F1 opened the help box: the box has closed again by the time of the
        // return, and the screen in front is the same as before.
        EXPECT_EQ(handle_common_key(rig.app, key), 0);
        reached = wait_key(rig.app);
    });
    ASSERT_EQ(rig.waits.size(), 4u);  // the screen, page 1, page 2, page 1
    top_in_box = rig.waits[1].top;
    EXPECT_EQ(top_in_box, Screen::KeyHelpShown);
    const auto& page1 = rig.waits[1].text;
    const auto& page2 = rig.waits[2].text;
    EXPECT_TRUE(has_row(page1, "1/2"));
    EXPECT_TRUE(has_row(page2, "2/2"));
    const std::vector<std::string> lines = key_help_lines(rig.app, Screen::Home);
    ASSERT_EQ(lines.size(), 7u);
    // A line is the key's name right-aligned in four characters, one blank, then the message, so
    // that the texts line up under one another.
    EXPECT_EQ(lines[0], std::string("   1 ") + msg(rig.app, 46));
    EXPECT_EQ(lines[6], std::string("  F4 ") + msg(rig.app, 3));
    // A page holds six lines, so the seventh stands alone on page two. Testing for its absence on
    // page one, and for the first line's on page two, shows that pages do not overlap.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(has_row(page1, lines[static_cast<std::size_t>(i)])) << lines[static_cast<std::size_t>(i)];
    EXPECT_FALSE(has_row(page1, lines[6]));
    EXPECT_TRUE(has_row(page2, lines[6]));
    EXPECT_FALSE(has_row(page2, lines[0]));
    EXPECT_EQ(rig.waits[3].text, page1);
    EXPECT_TRUE(has_row(page1, msg(rig.app, 1)));  // the title
    EXPECT_EQ(reached, '3');
    EXPECT_EQ(rig.app.screens.top(), Screen::Home);
    EXPECT_TRUE(rig.surface() == before);
}

TEST(KeyHelp, LegendsPerScreen) {
    AppRig rig;
    struct Case {
        ScreenId screen;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {Screen::DateTime, {"O", "T", "D", "Esc", "F4"}},
        {Screen::ChannelBars, {"Esc", "F4", "N", "P"}},
        {Screen::SatelliteDeselect, {"Del", "Yes", "Esc", "F4"}},
        {Screen::FixMode, {"Yes", "Esc", "F4"}},
        {Screen::ReferencePosition, {"Yes", "Esc", "F4"}},
        {Screen::Differential, {"Esc", "F4"}},
        {Screen::SatelliteList, {"Esc", "F4"}},
        {Screen::About, {"Esc", "F4"}},
        {Screen::Position, {"Esc", "F4"}},
        {Screen::StationPosition, {"Esc", "F4"}},
        {Screen::OutputPorts, {"?"}},
        {Screen::GgaView, {"?"}},
    };
    for (const Case& c : cases) {
        const auto lines = key_help_lines(rig.app, c.screen);
        // The two lists are indexed together below, so a difference in length has to end the test
        // here.
        ASSERT_EQ(lines.size(), c.keys.size()) << c.screen;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            char head[8];
            std::snprintf(head, sizeof head, "%4s ", c.keys[i].c_str());
            EXPECT_EQ(lines[i].substr(0, 5), head) << c.screen;
        }
    }
    EXPECT_EQ(key_help_lines(rig.app, Screen::OutputPorts)[0], "   ? ?");
}

TEST(KeyHelp, OutputPortsShowsOneQuestionLineOnOnePageAndEscClosesWithoutPendingKey) {
    AppRig rig;
    rig.app.screens.push(Screen::OutputPorts);
    rig.keys = {"PgDn", "Esc"};
    rig.run([&] { show_key_help(rig.app); });
    ASSERT_EQ(rig.waits.size(), 2u);
    const auto& text = rig.waits[0].text;
    EXPECT_TRUE(has_row(text, "   ? ?"));
    EXPECT_FALSE(has_row(text, "1/"));
    // Two waits, because PgDn leaves the box open and Esc closes it. Unlike the "3" on the home
    // screen, Esc is used up by the box; left pending it would close the screen underneath too.
    EXPECT_EQ(rig.waits[1].text, text);  // PgDn on one page changes nothing
    EXPECT_EQ(rig.app.ui.pending_key, 0);
    // The box is one line high: its frame's bottom at y 16.
    EXPECT_TRUE(rig.waits[0].surface.pixel(120, 16));
    EXPECT_FALSE(rig.waits[0].surface.pixel(120, 24));
}

class Watchdog : public ::testing::Test {
protected:
    // The timed reader waits on without keys; a box gets its Esc from on_wait.
    Watchdog() { rig.end_when_keys_run_out = false; }
    // Waits with the timed reader until `until_ms`, closing every box with Esc.
    void wait_until(std::int32_t until_ms) {
        while (rig.machine.elapsed_ms() < until_ms) wait_key_timed(rig.app);
    }
    // Counts changes from another screen to a box, since one box may wait several times before its
    // key arrives. Two boxes directly after one another would count as one.
    int warnings() const {
        int n = 0;
        for (std::size_t i = 0; i < rig.waits.size(); ++i)
            if (rig.waits[i].top == Screen::MessageBoxShown &&
                (i == 0 || rig.waits[i - 1].top != Screen::MessageBoxShown))
                ++n;
        return n;
    }
    AppRig rig;
};

TEST_F(Watchdog, SilenceGivesOneMelodyAndOneWarningUntilAStatusSentence) {
    rig.on_wait = [&] {
        if (rig.app.screens.top() == Screen::MessageBoxShown) rig.keys.push_back("Esc");
    };
    rig.state().radio_type = 1;
    std::int32_t warned_at = 0;
    rig.run([&] {
        wait_until(30000);  // the watchdog is not on yet
        EXPECT_TRUE(rig.tones().empty());
        EXPECT_EQ(warnings(), 0);
        rig.state().watchdog_on = 1;
        // The stamp is set together with the switch. Without it the thirty seconds that have
        // already passed would count as silence, and the warning would come at once.
        rig.state().last_status_ms = rig.machine.elapsed_ms();
        const std::int32_t silent_from = rig.state().last_status_ms;
        // Long enough for several silences of ten seconds, so the single warning shows that it is
        // not repeated while the alarm flag is up.
        wait_until(silent_from + 40000);
        EXPECT_EQ(warnings(), 1);
        for (const auto& w : rig.waits)
            if (w.top == Screen::MessageBoxShown) {
                warned_at = w.at_ms - silent_from;
                break;
            }
        EXPECT_EQ(rig.state().status_alarm, 1);
        // A status sentence arrives, then the receiver falls silent again.
        rig.state().status_alarm = 0;
        // Clearing the flag and renewing the stamp is what the status handler does for a real
        // sentence. The first allows another warning, the second restarts the ten seconds; the 15
        // seconds that follow cover those and the melody.
        rig.state().last_status_ms = rig.machine.elapsed_ms();
        wait_until(rig.machine.elapsed_ms() + 15000);
        EXPECT_EQ(warnings(), 2);
    });
    EXPECT_GT(warned_at, 10000);
    EXPECT_LT(warned_at, 12500);  // the melody plays first
    const auto tones = rig.tones();
    ASSERT_GE(tones.size(), 2u);
    // The PC's timer chip divides its clock by a whole number, so the tone is not exactly the one
    // asked for: 1193182 / 994 is about 1200.4 Hz.
    EXPECT_NEAR(tones[0], quendal_test::pit_tone(1200), 0.01);
    EXPECT_NEAR(tones[1], quendal_test::pit_tone(1000), 0.01);
    // The warning shows messages 118 and 119, and the column its lost picture.
    for (const auto& w : rig.waits)
        if (w.top == Screen::MessageBoxShown) {
            EXPECT_TRUE(quendal_test::centred_on(w.surface, 8, msg(rig.app, 118)));
            EXPECT_TRUE(quendal_test::centred_on(w.surface, 16, msg(rig.app, 119)));
            EXPECT_TRUE(has_row(w.text, msg(rig.app, 104)));
            break;
        }
    EXPECT_TRUE(rig.glyph_at(229, 11, 'H'));
    EXPECT_TRUE(rig.glyph_at(229, 32, '0'));
    // Losing the receiver also takes the fix state back to -1, so an earlier fix does not outlast
    // the silence.
    EXPECT_EQ(rig.state().fix_letter_state, -1);
}

TEST_F(Watchdog, WithoutARadioTheLostPictureShowsStatusNumberZero) {
    rig.on_wait = [&] {
        if (rig.app.screens.top() == Screen::MessageBoxShown) rig.keys.push_back("Esc");
    };
    rig.state().watchdog_on = 1;
    // The stamp is left at its initial value here, and twelve seconds from the start are enough to
    // pass the limit once.
    rig.run([&] { wait_until(12000); });
    EXPECT_TRUE(rig.glyph_at(229, 9, '0'));
    EXPECT_EQ(warnings(), 1);
}

}  // namespace
