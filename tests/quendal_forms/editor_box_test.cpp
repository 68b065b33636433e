// Editor boxes and the three-line editor.
#include "quendal/ui/editor_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/toolkit_rig.h"

namespace {

// Builds the key script that the tests hand to `run`: one entry per typed character, then the
// named keys in `more`. `keys("-0100", {"Enter"})` gives six entries, "-", "0", "1", "0", "0" and
// "Enter". During the run the fixture records a picture in `waits` at each wait for a key, so
// `waits[0]` shows an editor before the script's first key has acted, and the last one shows it
// before the closing Enter or Esc.
std::vector<std::string> keys(const std::string& typed, std::vector<std::string> more = {}) {
    std::vector<std::string> out;
    for (char c : typed) out.emplace_back(1, c);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

using EditorBoxTest = forms_test::ToolkitTest;

TEST_F(EditorBoxTest, ZoneOffsetBoxStartsFromTheValueUnderItsTitle) {
    std::int16_t minutes = 330;
    // The boxes here return 0 or -1, so a remaining -2 means that the call never assigned a
    // result.
    int result = -2;
    pc::Surface before;
    ASSERT_TRUE(run({"Esc"}, [&] {
        // The text gives the screen some content of its own. A box that merely cleared the screen
        // on closing would then fail the comparison with `before`.
        quendal::draw_text(app, 0, 56, "under the box");
        before = surface();
        result = quendal::edit_zone_offset_box(app, "Zone", minutes, {});
    }));
    ASSERT_EQ(waits.size(), 1u);
    const auto& shown = waits[0];
    EXPECT_EQ(shown.top, quendal::Screen::EditorShown);
    EXPECT_EQ(shown.text[0].substr(13, 4), "Zone");    // pixel-exact centre: x = 104
    EXPECT_EQ(shown.text[1].substr(12, 6), "+05:30");  // x = 120 - 4 * 6
    // The cursor starts on the sign, the first of the six characters at columns 12 to 17.
    EXPECT_EQ(inverted_columns(shown, 1), std::vector<int>{12});
    // The frame: w = max(6 + 1, 4 + 2) = 7, from x 90 to 151, the top border at y 4.
    EXPECT_TRUE(shown.surface.pixel(90, 10));
    EXPECT_TRUE(shown.surface.pixel(151, 10));
    // With x 90 lit, this dark pixel pins the left edge exactly.
    EXPECT_FALSE(shown.surface.pixel(89, 10));
    // The title starts at x 104, so a lit pixel at x 95 belongs to the top border and not to a
    // letter.
    EXPECT_TRUE(shown.surface.pixel(95, 4));
    // Text row 1 covers y 8 to 15, so y 16 lies just below the value.
    EXPECT_TRUE(shown.surface.pixel(120, 16));
    // Esc: 0 out, the screen given back, EditorShown popped.
    EXPECT_EQ(result, -1);
    // Esc does not keep the 330 passed in: the box writes 0 to its output, and a caller that needs
    // the old value must hold its own copy.
    EXPECT_EQ(minutes, 0);
    EXPECT_TRUE(surface() == before);
    EXPECT_EQ(app.screens.top(), quendal::Screen::Home);
}

TEST_F(EditorBoxTest, EachBoxHandsBackItsValue) {
    struct Out {
        std::array<char, 30> text{};
        std::int16_t i16 = 55;
        std::int32_t i32 = 55;
        double real = 5.5;
    };
    // One table row: `call` puts the starting value into a fresh `Out`, opens the box and returns
    // its result, and `check` then looks at the one field that the box wrote.
    struct Case {
        const char* what;
        std::function<int(Out&)> call;
        std::vector<std::string> keys;
        int result;
        std::function<void(const Out&)> check;
    };
    quendal::App& a = app;
    const Case cases[] =
        {
            {"zone",
             [&](Out& o) {
        o.i16 = 330;
        return quendal::edit_zone_offset_box(a, "Z", o.i16, {});
             },
             {"Enter"},
             0,
             [](const Out& o) { EXPECT_EQ(o.i16, 330); }},
            {"zone typed",
             [&](Out& o) {
        // Typing overwrites the template "+05:30" from its sign onwards, and the colon needs no
        // key: "-0100" becomes -01:00, which is -(1 * 60 + 0) = -60 minutes.
        o.i16 = 330;
        return quendal::edit_zone_offset_box(a, "Z", o.i16, {});
             },
             keys("-0100", {"Enter"}), 0, [](const Out& o) { EXPECT_EQ(o.i16, -60); }},
               {"seconds of day",
                [&](Out& o) {
        // 3661 seconds is 01:01:01. The four digits replace hours and minutes only, so the last
        // second survives in the expected 23:59:01, or 86341.
        o.i32 = 3661;
        return quendal::edit_seconds_of_day_box(a, "S", o.i32, {});
                },
                keys("2359", {"Enter"}), 0, [](const Out& o) { EXPECT_EQ(o.i32, 23 * 3600 + 59 * 60 + 1); }},
        {"seconds esc",
         [&](Out& o) {
        o.i32 = 3661;
        return quendal::edit_seconds_of_day_box(a, "S", o.i32, {});
         },
         {"Esc"},
         -1,
         [](const Out& o) { EXPECT_EQ(o.i32, 0); }},
        {"date",
         [&](Out& o) {
        // One digit replaces the first character and the rest of the date stays: "24/12/26"
        // becomes "14/12/26".
        quendal::copy_field_text(o.text, "24/12/26");
        return quendal::edit_date_box(a, "D", o.text, {});
         },
         keys("1", {"Enter"}), 0, [](const Out& o) { EXPECT_STREQ(o.text.data(), "14/12/26"); }},
        {"date retyped",
         [&](Out& o) {
        // The 3 makes "34/12/26", which is no date, so the first Enter does not finish the edit.
        // The Esc after it does not cancel the box either, since the result is 0 and the later
        // keys still count. Left steps back to the first digit, 2 restores it, and the second
        // Enter is accepted.
        quendal::copy_field_text(o.text, "24/12/26");
        return quendal::edit_date_box(a, "D", o.text, {});
         },
         keys("3", {"Enter", "Esc", "Left", "2", "Enter"}), 0,
         [](const Out& o) { EXPECT_STREQ(o.text.data(), "24/12/26"); }},
        {"date esc",
         [&](Out& o) {
        quendal::copy_field_text(o.text, "24/12/26");
        return quendal::edit_date_box(a, "D", o.text, {});
         },
         {"Esc"},
         -1,
         [](const Out& o) { EXPECT_STREQ(o.text.data(), ""); }},
        };
    for (const auto& c : cases) {
        Out out;
        int result = -2;
        // The assertion ends the whole test at the first script that fails, because the checks
        // below rely on a completed run. `c.what` names the table row.
        ASSERT_TRUE(run(c.keys, [&] { result = c.call(out); })) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        c.check(out);
        // `at(0)` throws when the box never waited for a key, where plain indexing would read past
        // the end of the vector.
        EXPECT_EQ(waits.at(0).top, quendal::Screen::EditorShown) << c.what;
        EXPECT_EQ(app.screens.top(), quendal::Screen::Home) << c.what;
        // Nothing was drawn before the box opened, so giving the screen back must leave it equal
        // to a new surface.
        EXPECT_TRUE(surface() == pc::Surface{}) << c.what;
    }
}

TEST_F(EditorBoxTest, BoxValidatorSeesTheValue) {
    std::vector<std::int32_t> seen;
    const quendal::Validator validator = [&](quendal::UiContext&, const quendal::FieldValue& v) {
        seen.push_back(v.integer);
        // A nonzero answer accepts the value and closes the box, while 0 refuses it and leaves the
        // box open. Only -60 passes here.
        return v.integer == -60 ? 1 : 0;
    };
    struct Case {
        const char* typed;
        std::vector<std::string> more;
        int result;
        std::int16_t out;
        std::int32_t seen;  // what the validator was given
    };
    // The second row enters -(2 * 60) = -120, which the validator refuses. A single Esc then
    // closes the box with -1 and 0 in the output.
    const Case cases[] = {{"-0100", {"Enter"}, 0, -60, -60}, {"-0200", {"Enter", "Esc"}, -1, 0, -120}};
    for (const Case& c : cases) {
        seen.clear();
        std::int16_t out = 330;
        int result = -2;
        ASSERT_TRUE(run(keys(c.typed, c.more), [&] {
            result = quendal::edit_zone_offset_box(app, "Z", out, validator);
        })) << c.typed;
        EXPECT_EQ(result, c.result) << c.typed;
        EXPECT_EQ(out, c.out) << c.typed;
        // Exactly one value is expected in both rows, so Esc after a refusal must not ask the
        // validator again.
        EXPECT_EQ(seen, std::vector<std::int32_t>{c.seen}) << c.typed;
    }
}

// Runs the editor on the shared buffer `out` and reads the text and cursor back from the last
// recorded wait. `rows` and `cursor` use `waits.back()`, so they need an `edit` that waited at
// least once.
class MultiLineTest : public forms_test::ToolkitTest {
protected:
    // A `first` of 0 means that no key was pressed beforehand; any other code is handled as the
    // first typed character. The result of `run` is dropped, so a call that never finishes shows
    // up as -2.
    int edit(const std::vector<std::string>& typed, int maximum = 60, quendal::KeyCode first = 0,
             const quendal::Validator& validator = {}) {
        int result = -2;
        run(typed, [&] { result = quendal::multi_line_editor(app, maximum, first, "Text", out, validator); });
        return result;
    }
    // The three rows of the last wait, from column 4.
    std::vector<std::string> rows() {
        std::vector<std::string> r;
        for (int row = 1; row <= 3; ++row) r.push_back(waits.back().text[static_cast<std::size_t>(row)].substr(4, 20));
        return r;
    }
    // Collects the inverted cells of all eight rows, not just the text rows. Comparing with a
    // one-element list therefore also proves that nothing else is inverted.
    std::vector<std::pair<int, int>> cursor() {
        std::vector<std::pair<int, int>> cells;
        for (int row = 0; row < 8; ++row)
            for (int c : inverted_columns(waits.back(), row)) cells.emplace_back(row, c);
        return cells;
    }

    // Sixty characters, the default maximum, and the terminator.
    std::array<char, 61> out{};
};

TEST_F(MultiLineTest, TextRunsAcrossThreeRowsOfTwenty) {
    // No Enter follows, so the last wait is the one after the 25th letter: 20 letters fill row 1,
    // five go to row 2, and the cursor stands at column 4 + 5 = 9.
    edit(keys("abcdefghijklmnopqrstuvwxy"), 60, 0);
    EXPECT_EQ(waits[0].top, quendal::Screen::EditorShown);
    EXPECT_EQ(waits[0].text[0].substr(13, 4), "Text");
    EXPECT_EQ(rows(), (std::vector<std::string>{"abcdefghijklmnopqrst", "uvwxy               ", std::string(20, ' ')}));
    EXPECT_EQ(cursor(), (std::vector<std::pair<int, int>>{{2, 9}}));
}

TEST_F(MultiLineTest, EditingKeys) {
    struct Case {
        quendal::KeyCode first;
        std::vector<std::string> keys;
        int maximum;
        // Null stands for sixty z's, the text of the row that fills the editor.
        const char* text;
        std::pair<int, int> cursor;  // row, column
    };
    const std::string twenty_one = "abcdefghijklmnopqrstu";
    // With n characters before the cursor, it stands at row 1 + n / 20, column 4 + n % 20: 21
    // gives {2, 5}, and two steps Left give 19, or {1, 23}. Backspace from position 20 and Del at
    // position 19 both remove the "t". At either end of the text the movement keys and Backspace
    // do nothing, and a "{" is not taken. The full editor is the exception to the formula:
    // position 60 stays on row 3 at column 24.
    const Case cases[] = {
        {'Q', keys("rs"), 60, "Qrs", {1, 7}},
        {0, keys(twenty_one), 22, "abcdefghijklmnopqrstu", {2, 5}},
        {0, keys(twenty_one + "vwx"), 22, "abcdefghijklmnopqrstuv", {2, 6}},  // past the maximum: ignored
        {0, keys(twenty_one, {"Left", "Left"}), 60, "abcdefghijklmnopqrstu", {1, 23}},
        {0, keys(twenty_one, {"Left", "Backspace"}), 60, "abcdefghijklmnopqrsu", {1, 23}},
        {0, keys(twenty_one, {"Left", "Left", "Del"}), 60, "abcdefghijklmnopqrsu", {1, 23}},
        {0, keys("ab", {"Left", "Left", "Backspace", "Left", "Right", "Right", "Right"}), 60, "ab", {1, 6}},
        {0, keys("a{b"), 60, "ab", {1, 6}},
        {0, keys(std::string(61, 'z')), 60, nullptr, {3, 24}},  // full: the cursor stays after the last
    };
    for (const auto& c : cases) {
        std::vector<std::string> typed = c.keys;
        // The wait that this Enter answers is the last one, so `rows` and `cursor` see the effect
        // of every key before it.
        typed.push_back("Enter");
        // The table rows share one buffer. Clearing it keeps an earlier text from passing as a
        // later result.
        out.fill('\0');
        ASSERT_EQ(edit(typed, c.maximum, c.first), 0);
        const std::string expected = c.text ? c.text : std::string(60, 'z');
        EXPECT_EQ(std::string(out.data()), expected);
        // The subtraction is unsigned, so `expected` must not be longer than 60 characters. A text
        // of 21 gets 39 blanks.
        std::string padded = expected + std::string(60 - expected.size(), ' ');
        EXPECT_EQ(rows(),
                  (std::vector<std::string>{padded.substr(0, 20), padded.substr(20, 20), padded.substr(40, 20)}))
            << expected;
        EXPECT_EQ(cursor(), (std::vector<std::pair<int, int>>{c.cursor})) << expected;
    }
}

TEST_F(MultiLineTest, EnterAsksTheValidatorEscLeavesTheOutput) {
    int calls = 0;
    const quendal::Validator validator = [&](quendal::UiContext&, const quendal::FieldValue& v) {
        EXPECT_STREQ(v.text.data(), "hi");
        // The first Enter is refused and the editor keeps its text, so the second Enter offers
        // "hi" again and is accepted.
        return ++calls == 2 ? 1 : 0;
    };
    EXPECT_EQ(edit(keys("hi", {"Enter", "Enter"}), 60, 0, validator), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_STREQ(out.data(), "hi");
    quendal::copy_field_text(out, "kept");
    // Unlike the one-line boxes, which clear their output on Esc, this editor leaves the caller's
    // text alone.
    EXPECT_EQ(edit(keys("xy", {"Esc"})), -1);
    EXPECT_STREQ(out.data(), "kept");
    EXPECT_TRUE(surface() == pc::Surface{});
    EXPECT_EQ(app.screens.top(), quendal::Screen::Home);
}

}  // namespace
