// Choice box, message boxes, wait notices and progress boxes.
#include <gtest/gtest.h>

#include <string>

#include "quendal/app/dispatcher.h"
#include "quendal/ui/choice_list.h"
#include "quendal/ui/message_box.h"
#include "quendal/ui/progress_box.h"
#include "tests/support/app_rig.h"

namespace {

using namespace quendal;
using quendal_test::AppRig;

// Checks the boxes that open over a screen: lists, questions, notices, progress bars and the
// power-off questions. An AppRig plays the scripted keys and keeps the picture and the top screen
// at every wait for a key, so waits[n] shows the effect of the first n keys. The tests compare
// return values, these pictures and the screen stack; several also compare the surface before and
// after, since a box must put back what it covered. Positions are in pixels, with text cells 8 by
// 8 and boxes centred around x = 120.
ChoiceList numbered_list(int count) {
    ChoiceList list;
    set_list_title(list, "Pick");
    for (int i = 0; i < count; ++i) add_list_item(list, "Item" + std::to_string(i));
    return list;
}

// Items "Item0" to "Item9" shown centred in the box, top to bottom (rows 1 to 6). The
// highlighted one reads inverted, so both pictures of each are tried.
std::vector<std::string> shown_items(const pc::Surface& s) {
    std::vector<std::string> out;
    for (int row = 1; row <= 6; ++row)
        for (int i = 0; i < 10; ++i) {
            const std::string item = "Item" + std::to_string(i);
            // Only x 100 to 139 is flipped: five characters of 8 pixels centred on 120 start at
            // 120 - 20 = 100, so the flip covers exactly the item's cells.
            pc::Surface inverted = s;
            for (int y = 8 * row; y < 8 * row + 8; ++y)
                for (int x = 100; x < 140; ++x) inverted.set_pixel(x, y, !s.pixel(x, y));
            if (quendal_test::centred_on(s, 8 * row, item) || quendal_test::centred_on(inverted, 8 * row, item))
                out.push_back(item);
        }
    return out;
}

// Row (1-6) whose item cells are inverted: the highlight.
int highlighted_row(const pc::Surface& s, int x) {
    // Tests one pixel column, so x must lie within the item's text cells. Returns 0 when no row is
    // highlighted.
    for (int row = 1; row <= 6; ++row)
        if (s.pixel(x, 8 * row) && s.pixel(x, 8 * row + 7)) return row;  // glyph rows 0 and 7 are blank
    return 0;
}

// One run of the choice box. Items count from 0 in preselected and result, while the digit keys
// count from 1, so "2" gives 1; Esc gives -1.
struct ChoiceCase {
    const char* name;
    int count;
    int preselected;
    std::vector<std::string> keys;
    int result;
};

TEST(ChoiceBox, KeysAndResults) {
    const std::vector<ChoiceCase> cases = {
        {"enter on preselection", 5, 3, {"Enter"}, 3},
        {"preselection beyond 3 items starts on 0", 3, 5, {"Enter"}, 0},
        {"esc", 4, 1, {"Esc"}, -1},
        {"digit takes its item", 6, 0, {"2"}, 1},
        {"digit beyond the items does nothing", 6, 0, {"7", "0", "x", "Enter"}, 0},
        {"up wraps to the last", 10, 0, {"Up", "Enter"}, 9},
        {"down wraps to the first", 10, 9, {"Down", "Enter"}, 0},
        {"down moves", 3, 0, {"Down", "Down", "Enter"}, 2},
    };
    for (const ChoiceCase& c : cases) {
        AppRig rig;
        rig.app.screens.push(Screen::Home);
        const pc::Surface before = rig.surface();
        const ChoiceList list = numbered_list(c.count);
        rig.keys.assign(c.keys.begin(), c.keys.end());
        // No case expects -2, so a box that never returned a result cannot pass by accident.
        int got = -2;
        rig.run([&] { got = choose_from_list(rig.app, list, c.preselected, false); });
        EXPECT_EQ(got, c.result) << c.name;
        EXPECT_EQ(rig.waits.at(0).top, Screen::ChoiceListShown) << c.name;
        EXPECT_EQ(rig.app.screens.top(), Screen::Home) << c.name;
        EXPECT_TRUE(rig.surface() == before) << c.name;
    }
}

// An empty list gives the same -1 as Esc, but without opening a box or reading a key. A depth of
// -1 means that the screen stack is empty.
TEST(ChoiceBox, EmptyListOpensNothing) {
    AppRig rig;
    ChoiceList list;
    int got = 0;
    rig.run([&] { got = choose_from_list(rig.app, list, 0, true); });
    EXPECT_EQ(got, -1);
    EXPECT_TRUE(rig.waits.empty());
    EXPECT_EQ(rig.app.screens.depth(), -1);
}

TEST(ChoiceBox, TenItemsScrollWithWrapAroundBothWays) {
    AppRig rig;
    const ChoiceList list = numbered_list(10);
    // Four keys give four pictures: the opening one, then one after each of Up, Down and Down. Esc
    // only closes the box.
    rig.keys = {"Up", "Down", "Down", "Esc"};
    rig.run([&] { choose_from_list(rig.app, list, 0, false); });
    ASSERT_EQ(rig.waits.size(), 4u);
    const std::vector<std::string> first = {"Item0", "Item1", "Item2", "Item3", "Item4", "Item5"};
    const std::vector<std::string> last = {"Item4", "Item5", "Item6", "Item7", "Item8", "Item9"};
    // The left edge of a five-character item, x = 100, which is the column highlighted_row
    // samples.
    const int item_x = 120 - 4 * 5;
    EXPECT_EQ(shown_items(rig.waits[0].surface), first);
    EXPECT_EQ(highlighted_row(rig.waits[0].surface, item_x), 1);
    EXPECT_EQ(shown_items(rig.waits[1].surface), last);  // Up on item 0: item 9
    EXPECT_EQ(highlighted_row(rig.waits[1].surface, item_x), 6);
    EXPECT_EQ(shown_items(rig.waits[2].surface), first);  // Down on item 9: item 0
    EXPECT_EQ(highlighted_row(rig.waits[2].surface, item_x), 1);
    // The second Down moves the highlight to Item1 on row 2; the window still starts at Item0.
    EXPECT_EQ(highlighted_row(rig.waits[3].surface, item_x), 2);
    // Scroll bar: the track from (x, 10) to (x + 4, 54) with x two pixels inside the box.
    const int w = 6;  // title "Pick" + 2
    // Gives 118 - 8 - 24 + 2 = 88. The extra 8 pixels are the room the scroll bar takes on the
    // left; a box without one has its border at 118 - 4 * w.
    const int bar_x = 118 - 8 - 4 * w + 2;
    const pc::Surface& s = rig.waits[1].surface;
    EXPECT_TRUE(s.pixel(bar_x, 10));
    EXPECT_TRUE(s.pixel(bar_x + 4, 54));
    // Thumb 26 pixels long; on item 9 it sits at the track's end (d = 10 * 18 / 10 = 18).
    EXPECT_TRUE(s.pixel(bar_x + 2, 10 + 18));
    // The thumb runs from y 28 to 54, the track's last row, so y 27 just above it must be clear.
    EXPECT_TRUE(s.pixel(bar_x + 2, 10 + 18 + 26));
    EXPECT_FALSE(s.pixel(bar_x + 2, 10 + 17));
    // Here d = 1 * 18 / 10, cut to 1, so the thumb covers y 11 to 37 and y 38 is clear.
    const pc::Surface& t = rig.waits[0].surface;  // item 0: d = 1
    EXPECT_FALSE(t.pixel(bar_x + 2, 10 + 1 + 26 + 1));
    EXPECT_TRUE(t.pixel(bar_x + 2, 11));
}

TEST(ChoiceBox, FewItemsHaveNoScrollBarAndLeftAlignStartsInsideTheBox) {
    AppRig rig;
    ChoiceList list;
    set_list_title(list, "Menu");
    add_list_item(list, "1- Position");
    add_list_item(list, "2- Fix");
    rig.keys = {"Esc"};
    rig.run([&] { choose_from_list(rig.app, list, 1, true); });
    // The width comes from the longest item, "1- Position" with 11 characters, because the title
    // needs only 4 + 2. The border is then at 118 - 44 = 74 and the text starts at 76.
    const int w = 11;
    const int x = 118 - 4 * w + 2;
    const pc::Surface& s = rig.waits.at(0).surface;
    EXPECT_TRUE(quendal_test::text_on(s, x, 8, "1- Position"));
    EXPECT_EQ(highlighted_row(s, x), 2);
    EXPECT_TRUE(s.pixel(118 - 4 * w, 20));  // the box's left border
}

TEST(MessageBoxes, QuestionIgnoresEscAndNoticeIgnoresEnter) {
    struct Case {
        int kind;
        std::vector<std::string> keys;
        int result;
        std::size_t waits;
    };
    // An ignored key leaves the box open and leads to another wait, so waits equals the number of
    // keys up to the one that answers. A question returns 0 for Enter and 1 for Del; a notice
    // closes on Esc alone, with 0.
    const std::vector<Case> cases = {
        {kQuestion, {"Esc", "x", "Enter"}, 0, 3},
        {kQuestion, {"Esc", "Del"}, 1, 2},
        {kNoticeWarning, {"Enter", "Del", "Esc"}, 0, 3},
        {kNoticeInformation, {"Enter", "Esc"}, 0, 2},
        {kNoticeTitled, {"Esc"}, 0, 1},
    };
    for (const Case& c : cases) {
        AppRig rig;
        rig.app.screens.push(Screen::Home);
        const pc::Surface before = rig.surface();
        rig.keys.assign(c.keys.begin(), c.keys.end());
        int got = -2;
        MessageBox box;
        box.kind = static_cast<std::int16_t>(c.kind);
        box.line_count = 2;
        set_box_text(box.lines[0], "First line");
        set_box_text(box.lines[1], "Second");
        // The title is set for every kind, but only kNoticeTitled may show it; the other kinds
        // bring their own.
        set_box_text(box.title, "Own");
        rig.run([&] { got = show_message(rig.app, box); });
        EXPECT_EQ(got, c.result) << c.kind;
        EXPECT_EQ(rig.waits.size(), c.waits) << c.kind;
        const auto& w = rig.waits.at(0);
        EXPECT_EQ(w.top, Screen::MessageBoxShown);
        EXPECT_TRUE(quendal_test::centred_on(w.surface, 8, "First line"));
        EXPECT_TRUE(quendal_test::centred_on(w.surface, 16, "Second"));
        const std::string title = c.kind == kQuestion       ? "?"
                                  : c.kind == kNoticeTitled ? "Own"
                                                            : msg(rig.app, c.kind == kNoticeWarning ? 104 : 105);
        // Titles are centred in whole characters: "Own" has 3 / 2 = 1 character left of 120 and
        // starts at x 112, where centring by pixels would give 108.
        EXPECT_TRUE(quendal_test::text_on(w.surface, 120 - 8 * (static_cast<int>(title.size()) / 2), 0, title))
            << c.kind;
        EXPECT_EQ(rig.app.screens.top(), Screen::Home);
        EXPECT_TRUE(rig.surface() == before);
    }
}

TEST(MessageBoxes, NoticeFormsCarryTheirLinesAndLongTextsAreCut) {
    AppRig rig;
    rig.keys = {"Esc"};
    const std::string long_text(40, 'W');
    rig.run([&] { show_notice4(rig.app, kNoticeWarning, "a", "bb", "ccc", long_text.c_str()); });
    const pc::Surface& s = rig.waits.at(0).surface;
    EXPECT_TRUE(quendal_test::centred_on(s, 8, "a"));
    EXPECT_TRUE(quendal_test::centred_on(s, 24, "ccc"));
    // The fourth line is cut from 40 characters to 29, which take 29 * 8 = 232 pixels.
    EXPECT_TRUE(quendal_test::centred_on(s, 32, std::string(29, 'W')));
}

TEST(WaitNotice, OpensCentredWithoutKeysAndClosesToWhatWasThere) {
    AppRig rig;
    rig.app.screens.push(Screen::Differential);
    const pc::Surface before = rig.surface();
    rig.run([&] {
        open_wait_notice(rig.app, "Please wait");
        EXPECT_EQ(rig.app.screens.top(), Screen::MessageBoxShown);
        // One line at y 28; the box from y 26 to 38.
        EXPECT_TRUE(quendal_test::centred_on(rig.surface(), 28, "Please wait"));
        // The box's top and bottom borders, sampled at its middle column.
        EXPECT_TRUE(rig.surface().pixel(120, 26));
        EXPECT_TRUE(rig.surface().pixel(120, 38));
        close_wait_notice(rig.app);
        close_wait_notice(rig.app);  // none open: nothing
    });
    EXPECT_TRUE(rig.waits.empty());
    EXPECT_EQ(rig.app.screens.top(), Screen::Differential);
    // Depth 0 is one screen on the stack: the second close must not pop the screen that was there
    // before the notice.
    EXPECT_EQ(rig.app.screens.depth(), 0);
    EXPECT_TRUE(rig.surface() == before);
}

TEST(ProgressBox, PercentDrawsOnceAndOnlyInRange) {
    AppRig rig;
    rig.app.screens.push(Screen::Startup);
    const pc::Surface before = rig.surface();
    rig.run([&] {
        // False selects the percentage form, which starts at "0%"; true selects seconds, starting
        // at "0s".
        open_progress1(rig.app, false, "QUENDAL2.CFG");
        EXPECT_EQ(rig.app.screens.top(), Screen::ProgressShown);
        EXPECT_TRUE(quendal_test::text_on(rig.surface(), 112, 0, "0%"));
        EXPECT_TRUE(quendal_test::centred_on(rig.surface(), 16, "QUENDAL2.CFG"));
        // The surface's version changes when something is drawn, so an equal version proves that a
        // call drew nothing, which comparing pictures could not show.
        const auto v0 = rig.surface().version();
        set_progress_percent(rig.app, 150);
        EXPECT_EQ(rig.surface().version(), v0);
        set_progress_percent(rig.app, 50);
        const auto v1 = rig.surface().version();
        EXPECT_NE(v1, v0);
        set_progress_percent(rig.app, 50);
        EXPECT_EQ(rig.surface().version(), v1);
        // The bar starts at x 24 and spans 192 pixels, so 50 % fills up to and including 24 + 192
        // * 50 / 100 = 120.
        EXPECT_TRUE(rig.surface().pixel(24 + 96, 11));
        EXPECT_FALSE(rig.surface().pixel(24 + 97, 11));
        EXPECT_TRUE(quendal_test::text_on(rig.surface(), 112, 0, "50%"));
        close_progress(rig.app);
    });
    EXPECT_EQ(rig.app.screens.top(), Screen::Startup);
    EXPECT_TRUE(rig.surface() == before);
}

TEST(ProgressBox, SecondsFillToTheEndAndNoFurther) {
    AppRig rig;
    rig.run([&] {
        open_progress1(rig.app, true, "Wait");
        EXPECT_TRUE(quendal_test::text_on(rig.surface(), 112, 0, "0s"));
        set_progress_seconds(rig.app, 14, 15);
        // 192 * 14 / 15 is 179.2, cut to 179, so the last filled pixel is 24 + 179 = 203.
        EXPECT_TRUE(rig.surface().pixel(203, 11));  // 24 + 192 * 14 / 15
        EXPECT_FALSE(rig.surface().pixel(204, 11));
        EXPECT_TRUE(quendal_test::text_on(rig.surface(), 112, 0, "14s"));
        set_progress_seconds(rig.app, 15, 15);
        for (int x = 24; x <= 216; ++x) EXPECT_TRUE(rig.surface().pixel(x, 11)) << x;
        // Unlimited, 30 of 15 seconds would reach 24 + 384 = 408; the bar must stop at 216.
        set_progress_seconds(rig.app, 30, 15);
        EXPECT_FALSE(rig.surface().pixel(217, 11));
        set_progress_seconds(rig.app, 1, 0);  // no scale: the bar stays, no crash
        close_progress(rig.app);
    });
}

}  // namespace

namespace {

TEST(PowerOffQuestions, AnswersDecideWhatIsSent) {
    struct Case {
        std::vector<std::string> keys;
        bool stops;
        std::vector<std::string> sent;
    };
    // Two questions follow one another. Del at the first declines: nothing is sent and the program
    // goes on. Enter there stops the program and sends both OUTMES lines; at the second question
    // Del adds PWOFF and Enter leaves it out. Esc answers neither.
    const std::vector<Case> cases = {
        {{"Esc", "Del"}, false, {}},
        {{"Enter", "Esc", "Enter"}, true, {"$PKVR,OUTMES,3,,-1", "$PKVR,OUTMES,9,,-1"}},
        {{"Enter", "Del"}, true, {"$PKVR,OUTMES,3,,-1", "$PKVR,OUTMES,9,,-1", "$PKVR,PWOFF"}},
    };
    for (const Case& c : cases) {
        AppRig rig;
        rig.app.screens.push(Screen::Home);
        // The test opens this screen itself, because power_off_confirm takes it off the stack when
        // the operator declines.
        rig.app.screens.push(Screen::PowerOffConfirm);
        rig.keys.assign(c.keys.begin(), c.keys.end());
        bool stops = false;
        rig.run([&] { stops = power_off_confirm(rig.app); });
        EXPECT_EQ(stops, c.stops);
        EXPECT_EQ(rig.sent, c.sent);
        EXPECT_EQ(rig.waits.at(0).top, Screen::MessageBoxShown);
        EXPECT_TRUE(quendal_test::centred_on(rig.waits[0].surface, 8, msg(rig.app, 107)));
        // After a decline Home is in front again; when the program stops, the confirm screen stays
        // on top.
        EXPECT_EQ(rig.app.screens.top(), c.stops ? Screen::PowerOffConfirm : Screen::Home);
    }
}

}  // namespace
