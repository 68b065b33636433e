// The line editor: templates, free texts, Enter's conversions and the notices.
#include "quendal/ui/line_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/toolkit_rig.h"

namespace {

using quendal::FieldKind;
using quendal::FieldValue;

// The editor hands angles back in radians while the keys are degrees, so expected values are
// written as multiples of this: 180 typed as a longitude becomes kPi.
constexpr double kPi = 3.14159265358979323846;

// Key names for each character of `typed`, then `more`.
std::vector<std::string> keys(const std::string& typed, std::vector<std::string> more = {}) {
    // Each character becomes a key name of its own, so plain characters and named keys share one
    // list: "ab" followed by Esc gives "a", "b", "Esc".
    std::vector<std::string> out;
    for (char c : typed) out.emplace_back(1, c);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

FieldValue text_value(const char* text) {
    FieldValue v;
    quendal::copy_field_text(v.text, text);
    return v;
}
FieldValue integer_value(std::int32_t n) {
    FieldValue v;
    v.integer = n;
    return v;
}

// The fixture runs the editor on scripted keys and reads the screens recorded in `waits`. waits[0]
// is the screen before the first key and waits[n] the screen after n keys. A key that ends the
// editor adds no further wait, so after an accepting Enter the last wait shows the text as it
// stood before that Enter.
class LineEditorTest : public forms_test::ToolkitTest {
protected:
    // Edits at the start of row 1; the result, or -2 when keys ran out first.
    int edit(FieldKind kind, const std::vector<std::string>& typed, FieldValue start = {}, int maximum = 20,
             quendal::KeyCode first = 0, quendal::UnitCategory unit = quendal::kUnitNone,
             const quendal::Validator& validator = {}) {
        // The editor works on the member, not on the parameter, so a test can read the outcome
        // from `value` afterwards. Each call overwrites what the previous one left there.
        value = start;
        // The assignment in the lambda is reached only when the editor returns by itself. Its own
        // results here are 0 for accepted and -1 for Esc, so -2 cannot be mistaken for either.
        int result = -2;
        run(typed, [&] { result = quendal::line_editor(app, kind, 0, 8, maximum, first, unit, value, validator); });
        return result;
    }
    // Row 1 when the editor waited for its `i`-th key (negative: from the end).
    std::string row1(int i) {
        // An index of -1 becomes waits.size() - 1, the last wait. If the index reaches back before
        // the first wait, the unsigned subtraction wraps to a huge number and at() throws instead
        // of reading outside the vector.
        const std::size_t at = i >= 0 ? static_cast<std::size_t>(i) : waits.size() - static_cast<std::size_t>(-i);
        return waits.at(at).text[1];
    }
    bool any_wait_shows(const std::string& text) {
        // All waits are searched because a notice is closed again before the editor ends, so the
        // last screen alone would not show that it had been up.
        for (const auto& w : waits)
            if (shows(w.text, text)) return true;
        return false;
    }

    FieldValue value;
};

// The four digits go to columns 0, 1, 3 and 4. The degree sign in column 2 and the minute mark in
// column 5 are stepped over, which leaves the cursor on column 6.
TEST_F(LineEditorTest, LatitudeTemplateSkipsSeparators) {
    edit(FieldKind::LatitudeField, keys("4550"), {});
    // Four keys need five waits; without this check waits[4] below could lie past the end.
    ASSERT_GE(waits.size(), 5u);
    EXPECT_EQ(row1(0).substr(0, 15),
              "00\xF8"
              "00'00.0000\"N");
    EXPECT_EQ(row1(4).substr(0, 15),
              "45\xF8"
              "50'00.0000\"N");
    EXPECT_EQ(inverted_columns(waits[4], 1), std::vector<int>{6});
}

TEST_F(LineEditorTest, TemplateCursorTable) {
    struct Case {
        FieldKind kind;
        std::string typed;
        std::vector<int> cursor;  // after each key
    };
    // The cursor jumps a separator as soon as the character before it is typed. In the latitude
    // row the second digit fills column 1 and the cursor goes to 3, past the degree sign. In the
    // longitude row the eleven digits end on column 15, where only the letter fits, so the twelfth
    // digit leaves the cursor at 15 and W moves it to 16.
    const Case cases[] = {
        {FieldKind::LatitudeField, "1234567890N", {1, 3, 4, 6, 7, 9, 10, 11, 12, 14, 15}},
        {FieldKind::LongitudeField, "123456789012W", {1, 2, 4, 5, 7, 8, 10, 11, 12, 13, 15, 15, 16}},
        {FieldKind::ZoneOffsetField, "-0530", {1, 2, 4, 5, 6}},
        {FieldKind::SecondsOfDayField, "123456", {1, 3, 4, 6, 7, 8}},
        {FieldKind::DateField, "010203", {1, 3, 4, 6, 7, 8}},
        {FieldKind::MinutesOfDayField, "1234", {1, 3, 4, 5}},
        // Characters not allowed at a position do not move the cursor.
        {FieldKind::ZoneOffsetField, "5+x1", {0, 1, 1, 2}},
        {FieldKind::LatitudeField, "12345678901X", {1, 3, 4, 6, 7, 9, 10, 11, 12, 14, 14, 14}},
    };
    for (const auto& c : cases) {
        // The date template is made from the starting text, while the other templates are made
        // from a number. The date rows therefore need a full date to type over.
        const FieldValue start = c.kind == FieldKind::DateField ? text_value("01/01/00") : FieldValue{};
        edit(c.kind, keys(c.typed), start);
        // A refused key is still a key read, so it adds a wait like an accepted one. The count
        // must be exact because the loop below pairs key i with waits[i + 1].
        ASSERT_EQ(waits.size(), c.typed.size() + 1) << c.typed;
        for (std::size_t i = 0; i < c.typed.size(); ++i)
            EXPECT_EQ(inverted_columns(waits[i + 1], 1), std::vector<int>{c.cursor[i]}) << c.typed << " key " << i;
    }
}

TEST_F(LineEditorTest, TemplateAtItsEndTakesNothingMore) {
    // The four digits fill 12:34 and put the cursor on column 5, past the end, where the fifth
    // digit is ignored. Left goes back to column 4, so 9 replaces the 4 and gives 12:39.
    edit(FieldKind::MinutesOfDayField, keys("12345", {"Left", "9"}));
    EXPECT_EQ(row1(5).substr(0, 5), "12:34");
    EXPECT_EQ(row1(-1).substr(0, 5), "12:39");
}

TEST_F(LineEditorTest, FirstKeyOfATemplateReplacesItsFirstCharacter) {
    FieldValue start;
    // 0.8 rad is 45 degrees 50' 11.8450", so the template opens with 45 and the first key 7 turns
    // it into 75.
    start.real = 0.8;
    edit(FieldKind::LatitudeField, {}, start, 15, '7');
    // The first key comes in as an argument and is applied before the editor waits for the
    // keyboard, so the only wait already shows it.
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(row1(0).substr(0, 15),
              "75\xF8"
              "50'11.8450\"N");
    EXPECT_EQ(inverted_columns(waits[0], 1), std::vector<int>{1});
}

TEST_F(LineEditorTest, TemplateEntriesOnEnter) {
    struct Case {
        FieldKind kind;
        FieldValue start;
        std::string typed;
        int accepted;          // 0 accepted; 1 rejected with message 114
        std::int32_t integer;  // for the integer kinds
        double real;           // for the angles
        const char* text;      // for the date
    };
    // Typed characters replace the template from the left and the rest keeps its starting zeros,
    // so "180" is exactly 180 degrees. "900000001" is 90 degrees and 0.001", just past the limit.
    // Offsets are in minutes: -05:30 is -(5 * 60 + 30) = -330. 23:59:59 is 23 * 3600 + 59 * 60 +
    // 59 = 86399 seconds. 29 February passes for year 00 and fails for 01 and 99.
    const Case cases[] = {
        {FieldKind::LongitudeField, {}, "180", 0, 0, kPi, nullptr},
        {FieldKind::LongitudeField, {}, "181", 1, 0, 0, nullptr},
        {FieldKind::LongitudeField, {}, "03000000000w", 0, 0, -30 * kPi / 180, nullptr},
        {FieldKind::LatitudeField, {}, "900000001", 1, 0, 0, nullptr},
        {FieldKind::LatitudeField, {}, "4550118450S", 0, 0, -0.8, nullptr},
        {FieldKind::ZoneOffsetField, {}, "-0530", 0, -330, 0, nullptr},
        {FieldKind::ZoneOffsetField, {}, "+0530", 0, 330, 0, nullptr},
        {FieldKind::ZoneOffsetField, {}, "+2400", 1, 0, 0, nullptr},
        {FieldKind::ZoneOffsetField, {}, "-2359", 0, -1439, 0, nullptr},
        {FieldKind::ZoneOffsetField, {}, "+0060", 1, 0, 0, nullptr},
        // Hours 0 carry no sign: -00:30 is taken as +00:30.
        {FieldKind::ZoneOffsetField, {}, "-0030", 0, 30, 0, nullptr},
        {FieldKind::SecondsOfDayField, {}, "235959", 0, 86399, 0, nullptr},
        {FieldKind::SecondsOfDayField, {}, "240000", 1, 0, 0, nullptr},
        {FieldKind::SecondsOfDayField, {}, "006000", 1, 0, 0, nullptr},
        {FieldKind::MinutesOfDayField, {}, "2359", 0, 1439, 0, nullptr},
        {FieldKind::MinutesOfDayField, {}, "2400", 1, 0, 0, nullptr},
        {FieldKind::DateField, text_value("01/01/00"), "290200", 0, 0, 0, "29/02/00"},
        {FieldKind::DateField, text_value("01/01/00"), "290201", 1, 0, 0, nullptr},
        {FieldKind::DateField, text_value("01/01/00"), "310400", 1, 0, 0, nullptr},
        {FieldKind::DateField, text_value("01/01/00"), "290299", 1, 0, 0, nullptr},
        {FieldKind::DateField, text_value("01/01/00"), "311298", 0, 0, 0, "31/12/98"},
        {FieldKind::DateField, text_value("01/01/00"), "001000", 1, 0, 0, nullptr},
        {FieldKind::DateField, text_value("01/01/00"), "011300", 1, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        // In a rejected row Enter brings up the notice, the first Esc closes it and the second Esc
        // leaves the editor.
        const std::vector<std::string> typed =
            c.accepted == 0 ? keys(c.typed, {"Enter"}) : keys(c.typed, {"Enter", "Esc", "Esc"});
        const int result = edit(c.kind, typed, c.start);
        if (c.accepted == 0) {
            EXPECT_EQ(result, 0) << c.typed;
            // The kind decides which member holds the result. Angles need a tolerance because the
            // template keeps four decimals of a second: half of the last step is 0.00005", about
            // 2.4e-10 rad, which is within 1e-9.
            if (c.text) EXPECT_STREQ(value.text.data(), c.text) << c.typed;
            else if (c.kind == FieldKind::LatitudeField || c.kind == FieldKind::LongitudeField)
                EXPECT_NEAR(value.real, c.real, 1e-9) << c.typed;
            else EXPECT_EQ(value.integer, c.integer) << c.typed;
            EXPECT_FALSE(any_wait_shows("M114")) << c.typed;
        } else {
            // The -1 comes from the second Esc; the rejected Enter itself does not end the editor.
            EXPECT_EQ(result, -1) << c.typed;
            // The notice came up, and after it the editor was still there with the text.
            ASSERT_EQ(waits.size(), c.typed.size() + 3) << c.typed;
            // With n characters typed, wait n is the screen before Enter, wait n + 1 shows the
            // notice and wait n + 2 follows the first Esc. Comparing waits n + 2 and n proves that
            // the notice restored the whole screen.
            EXPECT_TRUE(shows(waits[c.typed.size() + 1].text, "M114")) << c.typed;
            EXPECT_EQ(waits[c.typed.size() + 2].text, waits[c.typed.size()].text) << c.typed;
        }
    }
}

TEST_F(LineEditorTest, StartingTextsOfTheTemplates) {
    struct Case {
        FieldKind kind;
        FieldValue start;
        const char* text;
    };
    FieldValue lon;
    // -2 rad is 114 degrees 35' 29.6125" to the west: the sign goes into the letter and the digits
    // show the absolute value.
    lon.real = -2.0;
    // Minus 90 minutes shows as -01:30, but minus 30 shows as +00:30, because the sign is carried
    // by the hours and these are 0.
    const Case cases[] = {
        {FieldKind::LongitudeField, lon,
         "114\xF8"
         "35'29.6125\"W"},
        {FieldKind::ZoneOffsetField, integer_value(-90), "-01:30"},
        {FieldKind::ZoneOffsetField, integer_value(-30), "+00:30"},
        {FieldKind::ZoneOffsetField, integer_value(330), "+05:30"},
        {FieldKind::SecondsOfDayField, integer_value(86399), "23:59:59"},
        {FieldKind::MinutesOfDayField, integer_value(61), "01:01"},
        {FieldKind::DateField, text_value("24/12/26"), "24/12/26"},
        // A date text of the wrong length is filled up to the template.
        {FieldKind::DateField, text_value("1"), "1 /  /  "},
    };
    for (const auto& c : cases) {
        edit(c.kind, {}, c.start);
        ASSERT_EQ(waits.size(), 1u);
        const std::string text = c.text;
        // One column more than the text is compared, so a stray character right after the template
        // would fail the test.
        EXPECT_EQ(row1(0).substr(0, text.size() + 1), text + " ") << c.text;
    }
}

TEST_F(LineEditorTest, EmptyEntries) {
    // A number kind shows message 120 and goes on editing.
    EXPECT_EQ(edit(FieldKind::SignedIntField, {"Enter", "Esc", "5", "Enter"}), 0);
    // The four waits belong to the four keys: Enter raises the notice seen in waits[1], Esc has
    // closed it by waits[2], then 5 and Enter complete the entry.
    ASSERT_EQ(waits.size(), 4u);
    EXPECT_TRUE(shows(waits[1].text, "M120"));
    EXPECT_FALSE(shows(waits[2].text, "M120"));
    EXPECT_EQ(value.integer, 5);
    // A text is accepted empty.
    value = text_value("old");
    // A free kind opens with an empty entry and not with the old text, so Enter as the first key
    // replaces "old" with an empty text.
    EXPECT_EQ(edit(FieldKind::TextField, {"Enter"}, text_value("old")), 0);
    EXPECT_STREQ(value.text.data(), "");
}

TEST_F(LineEditorTest, FreeEntriesOnEnter) {
    struct Case {
        FieldKind kind;
        std::string typed;
        quendal::UnitCategory unit;
        int accepted;  // 0 accepted; 1 rejected with message 114
        double number;
    };
    // The integer kinds are limited by range: 40000 exceeds 16 bits and 2147483648 is one more
    // than 32 signed bits hold. For angles the factor is 180 / pi, so 90 becomes 1.5708. An
    // integer kind cuts the fraction off towards zero, which gives 1 and -1, and 360 becomes 6.28
    // and then 6.
    const Case cases[] = {
        {FieldKind::SignedIntField, "-32768", 0, 0, -32768},
        {FieldKind::SignedIntField, "+123", 0, 0, 123},
        {FieldKind::SignedIntField, "40000", 0, 1, 0},
        {FieldKind::SignedIntField, "-", 0, 1, 0},
        {FieldKind::SignedIntField, "+", 0, 1, 0},
        {FieldKind::UnsignedIntField, "32767", 0, 0, 32767},
        {FieldKind::SignedLongField, "-2147483648", 0, 0, -2147483648.0},
        {FieldKind::SignedLongField, "2147483648", 0, 1, 0},
        {FieldKind::UnsignedLongField, "99999", 0, 0, 99999},
        {FieldKind::RealField, "12.5", 0, 0, 12.5},
        {FieldKind::RealField, " -0.25", 0, 0, -0.25},
        {FieldKind::RealField, ".", 0, 1, 0},
        {FieldKind::RealField, " ", 0, 1, 0},
        {FieldKind::RealField, "-", 0, 1, 0},
        // An entered number is divided by the selected unit's factor.
        {FieldKind::RealField, "90", quendal::kUnitAngle, 0, kPi / 2},
        {FieldKind::RealField, "12.5", quendal::kUnitDistance, 0, 12.5},
        {FieldKind::RealField, "433.5", quendal::kUnitMegahertz, 0, 433.5},
        {FieldKind::SignedIntField, "90", quendal::kUnitAngle, 0, 1},
        {FieldKind::SignedIntField, "-90", quendal::kUnitAngle, 0, -1},
        {FieldKind::SignedLongField, "360", quendal::kUnitAngle, 0, 6},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> typed =
            c.accepted == 0 ? keys(c.typed, {"Enter"}) : keys(c.typed, {"Enter", "Esc", "Esc"});
        const int result = edit(c.kind, typed, {}, 20, 0, c.unit);
        if (c.accepted == 0) {
            EXPECT_EQ(result, 0) << c.typed;
            // One double column serves both sorts of kinds, since a double holds every 32-bit
            // integer exactly.
            if (c.kind == FieldKind::RealField) EXPECT_NEAR(value.real, c.number, 1e-12) << c.typed;
            else EXPECT_EQ(value.integer, static_cast<std::int32_t>(c.number)) << c.typed;
        } else {
            EXPECT_EQ(result, -1) << c.typed;
            EXPECT_TRUE(any_wait_shows("M114")) << c.typed;
        }
    }
}

TEST_F(LineEditorTest, KeysAKindDoesNotTakeAreIgnored) {
    struct Case {
        FieldKind kind;
        std::string typed;
        const char* shown;
    };
    // Keys are filtered by character only, not by place: the real kind takes a minus in the
    // middle, as in "1-2. ". Whether the text is a number is decided on Enter.
    const Case cases[] = {
        {FieldKind::RealField, "1a-2. x", "1-2. "},  {FieldKind::SignedIntField, "+1 .2x-", "+12-"},
        {FieldKind::UnsignedIntField, "-5+6", "56"}, {FieldKind::TextField, "A z{|}~", "A z"},
        {FieldKind::ChoiceField, "abc12", ""},
    };
    for (const auto& c : cases) {
        edit(c.kind, keys(c.typed));
        const std::string shown = c.shown;
        EXPECT_EQ(row1(-1).substr(0, shown.size() + 2), shown + "  ") << c.typed;
    }
}

TEST_F(LineEditorTest, FreeTextEditing) {
    struct Case {
        std::vector<std::string> keys;
        int maximum;
        const char* text;
        int cursor;
    };
    const Case cases[] = {
        {keys("abcd"), 3, "abc", 3},                               // past the maximum: ignored
        {keys("ab", {"Left", "Left", "Backspace"}), 20, "ab", 0},  // Backspace at 0: nothing
        {keys("abc", {"Left", "Backspace"}), 20, "ac", 1},
        {keys("abc", {"Left", "Left", "Del"}), 20, "ac", 1},
        {keys("abc", {"Del"}), 20, "abc", 3},       // Del at the end: nothing
        {keys("ac", {"Left", "b"}), 20, "abc", 2},  // typing inserts
        {keys("a", {"Right", "Right", "Left", "Left", "Left"}), 20, "a", 0},
        {keys("abc", {"Backspace", "Backspace", "Backspace", "Backspace"}), 20, "", 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> typed = c.keys;
        // The closing Enter stores the text in `value`, and the last recorded wait is then the
        // screen just before it, which the checks below read.
        typed.push_back("Enter");
        ASSERT_EQ(edit(FieldKind::TextField, typed, {}, c.maximum), 0);
        EXPECT_STREQ(value.text.data(), c.text);
        // Before Enter: the text, no remains of removed characters, the cursor where expected.
        const std::string text = c.text;
        // Padding to six columns makes leftovers visible: after "abc" is cut to "ac", column 2
        // must be blank again.
        EXPECT_EQ(row1(-1).substr(0, 6), (text + "      ").substr(0, 6)) << c.text;
        EXPECT_EQ(inverted_columns(waits.back(), 1), std::vector<int>{c.cursor}) << c.text;
    }
}

TEST_F(LineEditorTest, FirstKeyOfAFreeKindStartsTheText) {
    // The minus passed as first key is already in the entry when 5 is typed, so the text converted
    // on Enter is "-5".
    EXPECT_EQ(edit(FieldKind::RealField, keys("5", {"Enter"}), {}, 20, '-'), 0);
    EXPECT_DOUBLE_EQ(value.real, -5.0);
    // A key the kind does not take starts nothing.
    edit(FieldKind::UnsignedIntField, {}, {}, 20, '-');
    EXPECT_EQ(row1(0).substr(0, 2), "  ");
}

TEST_F(LineEditorTest, RefusingValidatorKeepsTheEditorOpen) {
    int calls = 0;
    std::int32_t seen = 0;
    const quendal::Validator validator = [&](quendal::UiContext&, const FieldValue& v) {
        seen = v.integer;
        // The validator returns 0 to refuse and nonzero to accept, so the first Enter is refused
        // and the second ends the editor.
        return ++calls >= 2 ? 1 : 0;
    };
    EXPECT_EQ(edit(FieldKind::UnsignedIntField, keys("42", {"Enter", "Enter"}), {}, 20, 0, 0, validator), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, 42);
    ASSERT_EQ(waits.size(), 4u);
    // waits[3] follows the refused Enter. The text and the cursor behind it are unchanged, so the
    // user can go on from there.
    EXPECT_EQ(row1(3).substr(0, 3), "42 ");
    EXPECT_EQ(inverted_columns(waits[3], 1), std::vector<int>{2});
}

TEST_F(LineEditorTest, EscEndsWithoutCursor) {
    EXPECT_EQ(edit(FieldKind::TextField, keys("ab", {"Esc"})), -1);
    EXPECT_EQ(screen()[1].substr(0, 3), "ab ");
    for (int c = 0; c < 30; ++c) {
        // The editor has returned, so no recorded wait shows this state. A Wait is built from the
        // live screen and surface to let the usual cursor check run on it.
        forms_test::Wait now{screen(), surface(), 0};
        EXPECT_FALSE(inverted(now, c, 1)) << c;
    }
}

}  // namespace
