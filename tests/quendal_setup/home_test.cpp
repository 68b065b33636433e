// The home screen, run on its own over a receiver state set by the test.
#include "quendal/screens/home.h"

#include <gtest/gtest.h>

#include <functional>

#include "quendal/app/app.h"
#include "tests/support/screen_run.h"

namespace {

using namespace quendal_test;
using quendal::Screen;
using quendal::ScreenId;

// Icons are numbered along the rows: 0 to 2 stand at y 10, 3 to 5 at y 38. The digit keys count
// from 1, so key 2 goes with icon 1.
constexpr int kIconX[6] = {16, 62, 108, 16, 62, 108};
constexpr int kIconY[6] = {10, 10, 10, 38, 38, 38};

// Ink pixels on the top edge of an icon's highlight frame.
int frame_ink(const pc::Surface& s, int icon) {
    int n = 0;
    // The frame's edge lies 2 pixels outside the icon's corner. For icon 0 the scan covers x 14 to
    // 47 at y 8, 34 pixels.
    for (int x = kIconX[icon] - 2; x <= kIconX[icon] + 31; ++x) n += s.pixel(x, kIconY[icon] - 2) ? 1 : 0;
    return n;
}
// The one highlighted icon, or -1 when none or several are.
int highlighted(const pc::Surface& s) {
    int found = -1;
    // 12 inked pixels of the 34 are enough, so the edge need not be solid. A second icon over that
    // limit gives -1, so a highlight left behind on the old icon fails a test too.
    for (int i = 0; i < 6; ++i)
        if (frame_ink(s, i) >= 12) {
            if (found >= 0) return -1;
            found = i;
        }
    return found;
}

struct HomeRun {
    ScreenRun run;
    std::vector<ScreenId> pushed;  // what the home screen handed over to, in order
    int status = 0;

    // Runs the home screen over and over (each screen it opens is left at once with Esc)
    // until the keys run out.
    void go(std::function<void(quendal::App&)> prepare) {
        quendal::RunHooks hooks;
        // The loop has no exit of its own. When the keys run out, control leaves from inside
        // home_screen, so the last wait adds nothing to pushed.
        hooks.after_startup = [this, prepare](quendal::App& app) {
            quendal::pop_screen(app);  // no start-up: Home alone
            quendal::fill_home_icons(app);
            // Called once, before the first round, so what it sets in the receiver state carries
            // over to the later rounds.
            prepare(app);
            for (;;) {
                quendal::home_screen(app);
                // home_screen returns with the screen it hands over to on top. It is noted first
                // and then popped, which puts Home back on top for the next round.
                pushed.push_back(quendal::top_screen(app));
                quendal::pop_screen(app);
            }
        };
        status = run.run(hooks);
    }
};

TEST(Home, FirstIconFollowsTheRadioType) {
    const std::pair<std::int16_t, int> cases[] = {{0, 1}, {1, 0}, {2, 2}};
    for (const auto& [type, icon] : cases) {
        HomeRun h;
        h.go([type = type](quendal::App& app) { app.receiver->state().radio_type = type; });
        EXPECT_EQ(h.status, kKeysRanOut);
        ASSERT_EQ(h.run.waits.size(), 1u);
        EXPECT_EQ(highlighted(h.run.waits[0].surface), icon) << "radio type " << type;
    }
}

TEST(Home, ArrowsMoveTheHighlightRoundTheSixIcons) {
    HomeRun h;
    h.run.keys = {"Left", "Right", "Right", "Right", "Right", "Up", "Down", "Down", "Esc", "x"};
    h.go([](quendal::App& app) { app.receiver->state().radio_type = 1; });
    // A wait is recorded before each key is taken, so 10 keys give 11 entries, the first one
    // before Left. Left and Right step through the numbers and wrap (0 to 5, 5 to 0, 2 to 3 across
    // the rows); Up and Down move by 3, wrapping too.
    const std::vector<int> expected = {0, 5, 0, 1, 2, 3, 0, 3, 0, 0, 0};
    ASSERT_EQ(h.run.waits.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(highlighted(h.run.waits[i].surface), expected[i]) << i;
    EXPECT_TRUE(h.pushed.empty()) << "Esc and other keys do nothing here";
}

TEST(Home, AListReopensOnItsLastEntryAfterTheScreenIsLeft) {
    HomeRun h;
    h.run.keys = {"2", "Down", "Enter", "Esc"};
    h.go([](quendal::App& app) { app.receiver->state().radio_type = 1; });
    // The reopened list and the Esc that closes it stay inside home_screen, so one handover is
    // noted for the four keys.
    ASSERT_EQ(h.pushed, (std::vector<ScreenId>{Screen::StationPosition}));
    ASSERT_EQ(h.run.waits.size(), 5u);
    EXPECT_EQ(h.run.waits[1].top, Screen::ChoiceListShown);
    EXPECT_TRUE(row_has(h.run.waits[1].text, 0, "Differential")) << h.run.waits[1].text[0];
    // Back from the station position screen: the same list, entry 2 highlighted.
    const Wait& again = h.run.waits[3];
    EXPECT_EQ(again.top, Screen::ChoiceListShown);
    EXPECT_TRUE(row_has(again.text, 2, "2- Station position")) << again.text[2];
    // Text cells are 8 pixels square, so a column number times 8 is an x and row 2 starts at y 16.
    // The top left pixel of a cell is inked when the entry is inverted.
    const int entry_x = 8 * (again.text[2].find("2- "));
    EXPECT_TRUE(again.surface.pixel(entry_x, 16)) << "entry 2 is inverted";
    EXPECT_FALSE(again.surface.pixel(entry_x, 8)) << "entry 1 is not";
    // Esc cancels the list and the home screen waits for keys again.
    EXPECT_EQ(h.run.waits[4].top, Screen::Home);
    EXPECT_EQ(highlighted(h.run.waits[4].surface), 1);
}

TEST(Home, ShortcutsAndTheIconsWithoutAList) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<ScreenId> pushed;
    };
    // A digit pressed on the home screen picks an icon; pressed in a list it picks an entry. Down,
    // Right, Enter goes 0, 3, 4 and so opens the same screen as key 5.
    const Case cases[] = {
        {{"Down", "Right", "Enter"}, {Screen::DateTime}},
        {{"6"}, {Screen::About}},
        {{"1", "Enter"}, {Screen::GgaView}},
        {{"4", "3"}, {Screen::SatelliteDeselect}},
        {{"3", "2", "Esc", "F2"}, {Screen::ReferencePosition, Screen::Position}},
        {{"F2", "3", "Esc"}, {Screen::Position}},  // F2 leaves no list to reopen
        {{"F4"}, {Screen::PowerOffConfirm}},
        {{"5", "5"}, {Screen::DateTime, Screen::DateTime}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        HomeRun h;
        h.run.keys = c.keys;
        h.go([](quendal::App& app) { app.receiver->state().radio_type = 1; });
        EXPECT_EQ(h.status, kKeysRanOut);
        EXPECT_EQ(h.pushed, c.pushed);
    }
}

TEST(Home, F1ShowsTheKeyHelpOfTheHomeScreen) {
    HomeRun h;
    h.run.keys = {"F1", "Esc"};
    h.go([](quendal::App& app) { app.receiver->state().radio_type = 1; });
    // The help box opens and closes within home_screen: Home, help, Home, with nothing handed
    // over.
    ASSERT_EQ(h.run.waits.size(), 3u);
    EXPECT_EQ(h.run.waits[1].top, Screen::KeyHelpShown);
    EXPECT_EQ(h.run.waits[2].top, Screen::Home);
    EXPECT_TRUE(h.pushed.empty());
}

TEST(Home, ShowsModelDateClockAndVoltage) {
    HomeRun h;
    // The "@2500" lets 2.5 s pass and adds no wait of its own, so the two waits show 22:13:20 and
    // 22:13:22.
    h.run.keys = {"x", "@2500"};
    h.go([](quendal::App& app) {
        auto& s = app.receiver->state();
        s.radio_type = 1;
        quendal::copy_text(s.model_family, "ORVANTIS");
        quendal::copy_text(s.model_label, "2102 W");
        s.zda_day = 9;
        s.zda_month = 10;
        s.zda_year = 2000;
        s.status_voltage = 12.44;
    });
    ASSERT_EQ(h.run.waits.size(), 2u);
    const auto& first = h.run.waits[0].text;
    const auto& later = h.run.waits[1].text;
    EXPECT_EQ(first[1].substr(20, 8), "ORVANTIS");
    // The texts end at column 27: 8 letters start at column 20, 6 at column 22.
    EXPECT_EQ(first[2].substr(22, 6), "2102 W");
    EXPECT_EQ(first[4].substr(20, 8), "09/10/00");
    EXPECT_EQ(first[5].substr(20, 8), "22:13:20");  // the handheld's clock
    EXPECT_EQ(later[5].substr(20, 8), "22:13:22") << "refreshed each second";
    EXPECT_EQ(later[7].substr(23, 5), "12.4V");
}

TEST(Home, DateRowBeforeAnyDateAndBefore2000) {
    // Year 0 goes with day 0 and month 0 and gives dashes. Otherwise the last two digits are
    // shown, so 1999 gives 99.
    const std::pair<std::int16_t, const char*> cases[] = {{0, "--/--/--"}, {1999, "31/12/99"}, {2012, "31/12/12"}};
    for (const auto& [year, text] : cases) {
        HomeRun h;
        h.go([year = year](quendal::App& app) {
            auto& s = app.receiver->state();
            s.zda_day = year ? 31 : 0;
            s.zda_month = year ? 12 : 0;
            s.zda_year = year;
        });
        ASSERT_EQ(h.run.waits.size(), 1u);
        EXPECT_EQ(h.run.waits[0].text[4].substr(20, 8), text);
        EXPECT_EQ(h.run.waits[0].text[1].substr(24, 4), "----");
    }
}

}  // namespace
