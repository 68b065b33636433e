// Forms: how each kind is shown, the highlight, and the form's keys.
#include "quendal/ui/forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quendal/ui/choice_list.h"
#include "quendal/ui/long_text.h"
#include "tests/support/toolkit_rig.h"

namespace {

using quendal::FieldKind;
using quendal::FormEntry;

// Fills a label, a display text or a number format in a field record. The span carries the size of
// the destination along with its address, so one helper serves character arrays of different
// lengths. The fixture and the tests build their records with it, wrap them in form entries, and
// then compare the drawn rows with `row_of`.
void set(std::span<char> dest, const char* text) { quendal::copy_field_text(dest, text); }

// A row as it should read: the label at column 0 and the value ending at column 27.
std::string row_of(const std::string& label, const std::string& value) {
    // The row keeps its 30 columns because each replacement is as long as what it replaces.
    // "Alpha" starts at 28 - 5 = 23 and ends at 27, which leaves columns 28 and 29 blank. A value
    // longer than 28 characters would make the unsigned subtraction wrap.
    std::string row(30, ' ');
    row.replace(0, label.size(), label);
    row.replace(28 - value.size(), value.size(), value);
    return row;
}

// A form of seven fields on rows 1 to 7, one for most behaviours the tests need. Tests go through
// `on_form` and `press`, then look at the records, at the recorded waits, and at the pictures
// `drawn` and `after`.
class FormTest : public forms_test::ToolkitTest {
protected:
    FormTest() {
        set(name.label, "Name");
        set(name.display, "Alpha");
        // Shorter than the nine characters that a later test types, so that the cut can be seen.
        name.max_length = 8;
        set(height.label, "Height");
        height.value = 12.5;
        set(height.format, "%.2f");
        height.unit = quendal::kUnitDistance;
        quendal::add_list_item(modes, "Automatic long");
        quendal::add_list_item(modes, "Off");
        set(mode.label, "Mode");
        mode.list = &modes;
        quendal::add_list_item(fixed_items, "Fixed one");
        quendal::add_list_item(fixed_items, "Fixed two");
        set(fixed.label, "Fixed");
        fixed.list = &fixed_items;
        set(station.label, "Station");
        station.value = 7;
        set(station.format, "%d");
        set(notes.label, "Note");
        set(notes.display, "The quick brown fox jumps!");  // 26 characters
        // The 26 characters do not fit, so the row shows the marker and "The quick", ten cells
        // together.
        notes.room = 10;
        set(lat.label, "Lat");
        // Radians: 0.8 is about 45.83662 degrees, shown as 45 degrees, 50 minutes and 11.8450
        // seconds north.
        lat.value = 0.8;
        // The number after the record is the text row and the flag says whether the field may be
        // edited. An entry's index is therefore its row minus one. The integer record serves
        // several kinds, so its kind has to be named.
        entries = {
            quendal::form_entry(name, 1, true),
            quendal::form_entry(height, 2, true),
            quendal::form_entry(mode, 3, true),
            quendal::form_entry(fixed, 4, false),
            quendal::form_entry(FieldKind::UnsignedIntField, station, 5, true),
            quendal::form_entry(notes, 6, false),
            quendal::form_entry(FieldKind::LatitudeField, lat, 7, true),
        };
    }

    // Draws the form with `selected` highlighted, then runs `then` with `keys` for its waits.
    bool on_form(const std::vector<std::string>& keys, const std::function<void()>& then) {
        // Both pictures are taken inside the run, around `then`. `after == drawn` is how a test
        // states that the keys left no trace on the screen, highlight included.
        return run(keys, [&] {
            quendal::draw_form(app, entries);
            quendal::highlight_field(app, selected, entries);
            drawn = surface();
            then();
            after = surface();
        });
    }
    // `form_key` moves the highlight by changing `selected` itself, so a test can read the new
    // position from the member.
    void press(quendal::KeyCode key) { quendal::form_key(app, key, entries, selected); }
    // Reads the inverted cells from `after`, not from the live screen, so it is meaningful only
    // once `on_form` has run.
    std::vector<int> inverted_now(int row) { return inverted_columns(forms_test::Wait{screen(), after, 0}, row); }
    // Both ends are included; the result is empty when `from` is greater than `to`.
    static std::vector<int> columns(int from, int to) {
        std::vector<int> c;
        for (int i = from; i <= to; ++i) c.push_back(i);
        return c;
    }

    quendal::TextFieldRecord name;
    quendal::RealFieldRecord height;
    quendal::ChoiceList modes, fixed_items;
    quendal::ChoiceFieldRecord mode, fixed;
    quendal::IntFieldRecord station;
    quendal::LongTextFieldRecord notes;
    quendal::AngleFieldRecord lat;
    // The entries refer to the records above and do not copy them: an edit made through an entry
    // arrives in `height.value` or `name.display`. The records must outlive the entries.
    std::vector<FormEntry> entries;
    // Zero-based index into `entries`, so row `selected + 1` is the highlighted one.
    std::int16_t selected = 0;
    pc::Surface drawn, after;
};

TEST_F(FormTest, DrawFormShowsLabelsAndRightAlignedValues) {
    ASSERT_TRUE(on_form({}, [] {}));
    const auto text = screen();
    EXPECT_EQ(text[1], row_of("Name", "Alpha"));
    EXPECT_EQ(text[2], row_of("Height", "12.50m"));
    // The literal is split because a hex escape takes in every hex digit that follows it. Joined,
    // the "A" of "Automatic" would become part of the character code; the "F" of "Fixed" and the
    // digits after the degree sign raise the same problem.
    EXPECT_EQ(text[3], row_of("Mode",
                              "\x10"
                              "Automatic long"));
    EXPECT_EQ(text[4], row_of("Fixed",
                              "\x10"
                              "Fixed one"));
    EXPECT_EQ(text[5], row_of("Station", "7"));
    EXPECT_EQ(text[6], row_of("Note",
                              "\x10"
                              "The quick"));
    EXPECT_EQ(text[7], row_of("Lat",
                              "45\xF8"
                              "50'11.8450\"N"));
    // Each choice list takes its field's label as title.
    EXPECT_STREQ(modes.title.data(), "Mode");
    EXPECT_STREQ(fixed_items.title.data(), "Fixed");
    // The first field is highlighted, and nothing else.
    EXPECT_EQ(inverted_now(1), columns(23, 27));
    for (int row = 2; row <= 7; ++row) EXPECT_TRUE(inverted_now(row).empty()) << row;
}

TEST_F(FormTest, DisplayOfEachKind) {
    quendal::RealFieldRecord angle;
    set(angle.label, "Elev");
    // Pi / 2. Angles are held in radians and shown in degrees, so the row reads 90.0deg.
    angle.value = std::acos(-1.0) / 2;
    set(angle.format, "%.1f");
    angle.unit = quendal::kUnitAngle;
    quendal::IntFieldRecord mask;
    set(mask.label, "Mask");
    // One radian is 57.3 degrees, and the integer format leaves 57.
    mask.value = 1;  // radian
    set(mask.format, "%d");
    mask.unit = quendal::kUnitAngle;
    quendal::IntFieldRecord freq;
    set(freq.label, "Freq");
    freq.value = -433;
    set(freq.format, "%+d");
    freq.unit = quendal::kUnitMegahertz;
    quendal::MinutesFieldRecord zone_a, zone_b, zone_c;
    set(zone_a.label, "Z");
    // Ninety minutes is 1:30. The minus takes the place of the leading zero, so the value keeps
    // the five columns of "01:30".
    zone_a.value = -90;
    set(zone_b.label, "Z");
    zone_b.value = 90;
    set(zone_c.label, "Z");
    zone_c.value = -30;
    quendal::LongTextFieldRecord short_note;
    set(short_note.label, "N");
    set(short_note.display, "Short");
    // Exactly the length of "Short": a text that just fits is shown whole and without the marker.
    short_note.room = 5;
    struct Case {
        FormEntry entry;
        const char* value;
    };
    const Case cases[] = {
        {quendal::form_entry(angle, 1, true), "90.0deg"},
        {quendal::form_entry(FieldKind::SignedIntField, mask, 1, true), "57deg"},
        {quendal::form_entry(FieldKind::SignedIntField, freq, 1, true), "-433MHz"},
        {quendal::form_entry(FieldKind::ZoneOffsetField, zone_a, 1, true), "-1:30"},
        {quendal::form_entry(FieldKind::MinutesOfDayField, zone_b, 1, true), "01:30"},
        {quendal::form_entry(FieldKind::ZoneOffsetField, zone_c, 1, true), "00:30"},
        {quendal::form_entry(short_note, 1, true), "Short"},
    };
    for (const auto& c : cases) {
        run({}, [&] { quendal::display_field(app, c.entry); });
        // `substr` stops at the end of the row, so this compares the value and the two blank
        // columns after it. What stands to the left of the value is not checked.
        EXPECT_EQ(screen()[1].substr(28 - std::string(c.value).size(), 30), std::string(c.value) + "  ") << c.value;
    }
}

TEST_F(FormTest, BoxOnlyKindsAndMismatchedRecordsShowNothing) {
    quendal::IntFieldRecord r;
    set(r.label, "Odd");
    set(r.format, "%d");
    std::vector<FormEntry> odd = {quendal::form_entry(FieldKind::DateField, r, 1, true),
                                  quendal::form_entry(FieldKind::SignedLongField, r, 2, true)};
    // Pushing a vector's own element is allowed even when the vector has to grow. The copy still
    // points to the integer record, and only its kind is changed.
    odd.push_back(odd[0]);
    odd[2].kind = FieldKind::RealField;  // the record is not a real field's
    std::int16_t at = 2;
    run({}, [&] {
        quendal::draw_form(app, odd);
        quendal::form_key(app, '5', odd, at);
        quendal::form_key(app, quendal::KeyRight, odd, at);
        // Opening the editor directly is refused with -1 as well, without waiting for a key.
        EXPECT_EQ(quendal::edit_field_in_place(app, 2, odd, '5'), -1);
    });
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(surface() == pc::Surface{});
}

TEST_F(FormTest, KeysThatDoNothing) {
    struct Case {
        std::int16_t selected;
        quendal::KeyCode key;
    };
    // The index is zero-based: 0 is Name, 1 Height, 2 Mode, 3 Fixed, 4 Station, 5 Note and 6 Lat.
    // Up and Down stop at the ends and do not wrap.
    const Case cases[] = {
        {0, quendal::KeyUp},    // Up on the first field
        {6, quendal::KeyDown},  // Down on the last
        {0, quendal::KeyLeft},
        {2, quendal::KeyLeft},
        {5, quendal::KeyLeft},
        {6, quendal::KeyLeft},
        {1, 'a'},  // a letter on a real field
        {4, '-'},  // a minus on an unsigned field
        {4, 'x'},
        {2, '1'},                // typing on a choice field
        {3, quendal::KeyRight},  // Right on a non-editable choice
        {0, quendal::KeyRight},  // Right on a text field
        {3, 'a'},                // typing on a non-editable field
        {6, 'N'},                // a latitude starts with a digit only
    };
    for (const auto& c : cases) {
        selected = c.selected;
        ASSERT_TRUE(on_form({}, [&] { press(c.key); })) << c.selected << " " << c.key;
        EXPECT_EQ(selected, c.selected) << c.key;
        EXPECT_TRUE(waits.empty()) << c.selected << " " << c.key;
        // Compares every pixel, so a highlight that was drawn again in a slightly different place
        // would fail too.
        EXPECT_TRUE(after == drawn) << c.selected << " " << c.key;
    }
}

TEST_F(FormTest, UpAndDownMoveTheHighlight) {
    ASSERT_TRUE(on_form({}, [&] { press(quendal::KeyDown); }));
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(inverted_now(1).empty());
    // "12.50m" has six characters, so its highlight covers columns 22 to 27.
    EXPECT_EQ(inverted_now(2), columns(22, 27));
    selected = 4;
    // Two steps in one run, from index 4 over 3 to 2, so the non-editable field is a stop like the
    // others. Each step has to remove the highlight it leaves behind.
    ASSERT_TRUE(on_form({}, [&] {
        press(quendal::KeyUp);
        press(quendal::KeyUp);
    }));
    EXPECT_EQ(selected, 2);
    EXPECT_TRUE(inverted_now(5).empty());
    EXPECT_TRUE(inverted_now(4).empty());
    EXPECT_EQ(inverted_now(3), columns(13, 27));  // marker included
}

TEST_F(FormTest, RightOnANonEditableLongTextStillShowsIt) {
    selected = 5;
    ASSERT_TRUE(on_form({"Esc"}, [&] { press(quendal::KeyRight); }));
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].top, quendal::Screen::MessageBoxShown);
    EXPECT_TRUE(shows(waits[0].text, "Note"));
    // The box cuts after 20 characters, and here the cut falls just behind the blank. Its first
    // line therefore ends in a space, and "jumps!" makes the second.
    EXPECT_TRUE(shows(waits[0].text, "The quick brown fox "));
    EXPECT_TRUE(shows(waits[0].text, "jumps!"));
    EXPECT_TRUE(after == drawn);
}

TEST_F(FormTest, LongTextBoxLines) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Lines are cut at every 20th character without regard to words. Exactly 20 characters give no
    // empty second line, while an empty text still gets one line.
    const Case cases[] = {
        {"", {""}},
        {"Twenty characters ok", {"Twenty characters ok"}},
        {"Twenty characters ok!!", {"Twenty characters ok", "!!"}},
        {"abcdefghijklmnopqrstABCDEFGHIJKLMNOPQRST0123456789",
         {"abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOPQRST", "0123456789"}},
    };
    for (const auto& c : cases) {
        quendal::LongTextFieldRecord r;
        set(r.label, "Title");
        set(r.display, c.text);
        run({"Esc"}, [&] { quendal::show_long_text(app, r); });
        ASSERT_EQ(waits.size(), 1u);
        const auto& text = waits[0].text;
        EXPECT_NE(text[0].find("Title"), std::string::npos);
        // Lines of even length sit on whole cells, centred.
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // Centred on column 15 of 30: a line of 20 starts at column 5, one of 10 at column 10,
            // and "!!" at column 14. Line i stands on row i + 1 because row 0 holds the title.
            const std::string& line = c.lines[i];
            EXPECT_EQ(text[i + 1].substr(15 - line.size() / 2, line.size()), line) << c.text;
        }
        // One text row per line, then the bottom border.
        const int bottom = 8 * static_cast<int>(c.lines.size() + 1);
        // Three lines put the border at y 8 * 4 = 32. The dark pixel four below it shows that the
        // box is no taller than its text.
        EXPECT_TRUE(waits[0].surface.pixel(120, bottom)) << c.text;
        EXPECT_FALSE(waits[0].surface.pixel(120, bottom + 4)) << c.text;
    }
}

TEST_F(FormTest, LongChoiceReplacedByAShortOneLeavesNoRemains) {
    selected = 2;
    ASSERT_TRUE(on_form({"Down", "Enter"}, [&] { press(quendal::KeyRight); }));
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0].top, quendal::Screen::ChoiceListShown);
    EXPECT_TRUE(shows(waits[0].text, "Mode"));
    EXPECT_EQ(mode.index, 1);
    // The old value filled columns 13 to 27 and the new one needs only 24 to 27. The blanks in
    // `row_of` demand that columns 13 to 23 have been cleared.
    EXPECT_EQ(screen()[3], row_of("Mode",
                                  "\x10"
                                  "Off"));
    EXPECT_EQ(inverted_now(3), columns(24, 27));
    // Every other row is as it was.
    const auto before = pc::read_text_grid(drawn, quendal::program_font());
    for (int row = 0; row < 8; ++row) {
        if (row != 3) {
            EXPECT_EQ(screen()[static_cast<std::size_t>(row)], before[static_cast<std::size_t>(row)]);
        }
    }
}

TEST_F(FormTest, ChoiceValidatorSeesTheIndexAndCanRefuse) {
    std::vector<std::int32_t> seen;
    int answer = 0;
    // `answer` is captured by reference, so the test can change the verdict between key presses
    // without installing a new validator.
    entries[2].validator = [&](quendal::UiContext&, const quendal::FieldValue& v) {
        seen.push_back(v.integer);
        return answer;
    };
    selected = 2;
    ASSERT_TRUE(on_form({"Down", "Enter"}, [&] { press(quendal::KeyRight); }));
    EXPECT_EQ(seen, std::vector<std::int32_t>{1});
    // The validator was given the new index 1 before anything was stored, so a refusal leaves 0 in
    // the record. The list closes all the same, whereas a refused editor stays open.
    EXPECT_EQ(mode.index, 0);
    EXPECT_TRUE(after == drawn);
    // Esc in the list calls nothing.
    ASSERT_TRUE(on_form({"Esc"}, [&] { press(quendal::KeyRight); }));
    EXPECT_EQ(seen.size(), 1u);
    answer = 1;
    // A digit picks the item of that number at once, without Enter: "2" is the second item, index
    // 1.
    ASSERT_TRUE(on_form({"2"}, [&] { press(quendal::KeyRight); }));
    EXPECT_EQ(mode.index, 1);
}

TEST_F(FormTest, TypingEditsInPlaceAfterTheLabel) {
    selected = 4;  // "Station": the editor starts at column 9
    // The key given to `press` becomes the editor's first character and uses no wait. The two
    // waits belong to "2" and Enter, and the first already shows the 1.
    ASSERT_TRUE(on_form({"2", "Enter"}, [&] { press('1'); }));
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0].top, quendal::Screen::EditorShown);
    EXPECT_EQ(waits[0].text[5], "Station  1                    ");
    EXPECT_EQ(inverted_columns(waits[0], 5), std::vector<int>{10});
    // Typing replaces the old 7 and does not extend it.
    EXPECT_EQ(station.value, 12);
    EXPECT_EQ(screen()[5], row_of("Station", "12"));
    EXPECT_EQ(inverted_now(5), columns(26, 27));
    EXPECT_EQ(app.screens.top(), quendal::Screen::Home);
}

TEST_F(FormTest, EscFromTheEditorKeepsTheValue) {
    selected = 1;
    ASSERT_TRUE(on_form({"9", "Esc"}, [&] { press('3'); }));
    EXPECT_DOUBLE_EQ(height.value, 12.5);
    // The editor had covered the row, so equality also requires the right-aligned value and its
    // highlight to be back.
    EXPECT_TRUE(after == drawn);
    EXPECT_EQ(app.screens.top(), quendal::Screen::Home);
}

TEST_F(FormTest, EditedValuesGoIntoTheRecords) {
    // A real number, a text cut at its maximum, a latitude from its template.
    selected = 1;
    ASSERT_TRUE(on_form({".", "2", "5", "Enter"}, [&] { press('3'); }));
    EXPECT_DOUBLE_EQ(height.value, 3.25);
    EXPECT_EQ(screen()[2], row_of("Height", "3.25m"));

    selected = 0;
    // Nine characters are typed against a maximum of eight, so the final "e" is dropped.
    ASSERT_TRUE(on_form({"r", "a", "v", "o", " ", "o", "n", "e", "Enter"}, [&] { press('B'); }));
    EXPECT_STREQ(name.display.data(), "Bravo on");
    EXPECT_EQ(screen()[1], row_of("Name", "Bravo on"));

    selected = 6;
    // Only the first digit of the template is overwritten, 45 becoming 35, and Enter accepts the
    // remaining characters as they stand.
    ASSERT_TRUE(on_form({"Enter"}, [&] { press('3'); }));
    EXPECT_EQ(screen()[7], row_of("Lat",
                                  "35\xF8"
                                  "50'11.8450\"N"));
    // Ten degrees less, converted to radians. The tolerance covers the rounding in the template:
    // four decimals of a second are off by at most 0.00005 seconds, about 2.4e-10 radians.
    EXPECT_NEAR(lat.value, 0.8 - 10 * 0.017453292519943278, 1e-9);
    EXPECT_EQ(inverted_now(7), columns(13, 27));
}

TEST_F(FormTest, ValidatorOfAnEditedFieldSeesTheConvertedValue) {
    std::vector<double> seen;
    entries[1].validator = [&](quendal::UiContext&, const quendal::FieldValue& v) {
        seen.push_back(v.real);
        // The count runs on across both calls of `on_form`: the 4.0 is refused as the first value
        // and the 5.0 accepted as the second.
        return seen.size() >= 2 ? 1 : 0;
    };
    selected = 1;
    // The first refusal keeps the editor open; Esc then leaves the record as it was.
    ASSERT_TRUE(on_form({"Enter", "Esc"}, [&] { press('4'); }));
    EXPECT_EQ(seen, std::vector<double>{4.0});
    EXPECT_DOUBLE_EQ(height.value, 12.5);
    ASSERT_TRUE(on_form({"Enter"}, [&] { press('5'); }));
    EXPECT_DOUBLE_EQ(height.value, 5.0);
}

TEST_F(FormTest, EditableLongTextUsesTheThreeLineEditor) {
    // The constructor made this entry read-only; now typing on it opens the three-line editor,
    // with the typed key as its first character.
    entries[5].editable = 1;
    selected = 5;
    ASSERT_TRUE(on_form({"y", "z", "Enter"}, [&] { press('x'); }));
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_EQ(waits[0].top, quendal::Screen::EditorShown);
    // Only the top row is searched, so the label must appear as the editor's title.
    EXPECT_TRUE(shows({waits[0].text[0]}, "Note"));
    EXPECT_STREQ(notes.display.data(), "xyz");
    // Three characters fit into the room of ten, so the marker is gone and the highlight covers
    // just columns 25 to 27.
    EXPECT_EQ(screen()[6], row_of("Note", "xyz"));
    EXPECT_EQ(inverted_now(6), columns(25, 27));
    EXPECT_EQ(app.screens.top(), quendal::Screen::Home);
    // Esc leaves the text and the highlight as they were.
    ASSERT_TRUE(on_form({"Esc"}, [&] { press('q'); }));
    EXPECT_STREQ(notes.display.data(), "xyz");
    EXPECT_TRUE(after == drawn);
}

TEST_F(FormTest, ChoiceTextFieldTakesAChoiceOrATypedText) {
    quendal::ChoiceList ports;
    quendal::set_list_title(ports, "Ports");
    quendal::add_list_item(ports, "COM1");
    quendal::add_list_item(ports, "Radio link");
    quendal::ChoiceTextFieldRecord port;
    set(port.label, "Port");
    set(port.display, "COM1");
    // The record keeps a pointer to the list, so `ports` has to live as long as the form is in
    // use.
    port.list = &ports;
    port.max_length = 6;
    std::vector<FormEntry> form = {quendal::form_entry(port, 1, true)};
    std::int16_t at = 0;
    run({"Down", "Enter"}, [&] {
        quendal::draw_form(app, form);
        quendal::form_key(app, quendal::KeyRight, form, at);
    });
    EXPECT_STREQ(ports.title.data(), "Ports");  // keeps its own title
    EXPECT_EQ(port.index, 1);
    // The chosen text obeys `max_length` like a typed one: "Radio link" is cut to six characters,
    // and the sixth is the blank. The row below therefore ends in a blank at column 27.
    EXPECT_STREQ(port.display.data(), "Radio ");
    EXPECT_EQ(screen()[1], row_of("Port",
                                  "\x10"
                                  "Radio "));
    run({"2", "Enter"}, [&] {
        quendal::draw_form(app, form);
        // A typed key opens the editor instead of the list and replaces the earlier choice. The
        // marker stays in front of the typed text.
        quendal::form_key(app, 'X', form, at);
    });
    EXPECT_STREQ(port.display.data(), "X2");
    EXPECT_EQ(screen()[1], row_of("Port",
                                  "\x10"
                                  "X2"));
}

TEST_F(FormTest, MinuteFieldsEditFromTheirValue) {
    quendal::MinutesFieldRecord zone, start;
    set(zone.label, "Zone");
    zone.value = 330;
    set(start.label, "Start");
    start.value = 61;
    std::vector<FormEntry> form = {quendal::form_entry(FieldKind::ZoneOffsetField, zone, 1, true),
                                   quendal::form_entry(FieldKind::MinutesOfDayField, start, 2, true)};
    std::int16_t at = 0;
    // A zone offset is not started by typing, but a screen may open its editor itself.
    run({"Enter"}, [&] {
        quendal::draw_form(app, form);
        quendal::form_key(app, '-', form, at);
        // Checked between the two calls, because the editor opened next adds its own wait.
        EXPECT_TRUE(waits.empty());
        EXPECT_EQ(quendal::edit_field_in_place(app, 0, form, '-'), 0);
    });
    ASSERT_EQ(waits.size(), 1u);
    // The minus replaces only the sign of "+05:30"; the digits stay, which makes -(5 * 60 + 30) =
    // -330.
    EXPECT_EQ(waits[0].text[1].substr(0, 13), "Zone  -05:30 ");
    EXPECT_EQ(zone.value, -330);
    // The form drops the leading zero of a negative offset that the editor shows.
    EXPECT_EQ(screen()[1], row_of("Zone", "-5:30"));
    at = 1;
    // 61 minutes is 01:01. The 2 makes it 21:01 and the 3 makes it 23:01, and the minutes are
    // never typed.
    run({"3", "Enter"}, [&] {
        quendal::draw_form(app, form);
        quendal::form_key(app, '2', form, at);
    });
    EXPECT_EQ(waits.at(0).text[2].substr(0, 13), "Start  21:01 ");
    EXPECT_EQ(start.value, 23 * 60 + 1);
    EXPECT_EQ(screen()[2], row_of("Start", "23:01"));
}

}  // namespace
