// Editor boxes and the three-line editor.
#include "quendal/ui/editor_box.h"

#include <algorithm>
#include <cstring>

#include "quendal/ui/display.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/line_editor.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

// Asks the operator for one value in a titled box, either on a single row through line_editor or
// as a long text over three rows. An EditorBox ties the screen number and the saved background to
// a scope: the number is pushed before the box opens and popped after it closes. The single-value
// functions load a FieldValue, pass it through run_box and copy the result back. multi_line_editor
// keeps its own text and cursor and redraws all rows after each editing key.
EditorBox::EditorBox(UiContext& app, const char* title, int width, int rows)
    : shown_(app, Screen::EditorShown), app_(app) {
    const int n = static_cast<int>(std::strlen(title));
    // A title of 4 over a field of 8 gives w 9 and a box from x 82 to 158, while the field itself
    // covers 88 to 151. A long title widens the box instead of being cut.
    const int w = std::max(width + 1, n + 2);
    open_box(app, 118 - 4 * w, 0, 122 + 4 * w, 8 * (rows + 1), 4);
    draw_text(app, centred_x(n), 0, title);
}

EditorBox::~EditorBox() { close_box(app_); }

namespace {

// One value edited on the first row of a box `width` characters wide.
int run_box(UiContext& app, const char* title, FieldKind kind, int width, FieldValue& value,
            const Validator& validator) {
    // The box needs a name to stay open until line_editor has returned; an unnamed result would
    // close at once. EditorBox cannot be copied, so it is built directly in this variable.
    auto box = editor_box(app, title, width, 1);
    return line_editor(app, kind, 120 - 4 * width, 8, width, 0, kUnitNone, value, validator);
}

// The three rows of the long-text editor: 20 characters each from column 4.
constexpr int kRowLength = 20;
constexpr int kRows = 3;
constexpr int kLongTextMaximum = kRows * kRowLength;

// Between keys, 0 <= cursor <= length <= maximum holds. The extra element leaves room for the NUL
// after 60 characters.
struct LongTextEditor {
    UiContext& app;
    std::array<char, kLongTextMaximum + 1> text{};
    int length = 0;
    int cursor = 0;

    // The cursor's cell; at the very end of a full text it stays after the last character.
    void cursor_cell(int& x, int& y) const {
        const int p = cursor;
        // Cursor 45 is row 2, column 5. Cursor 60 would be row 3, so the row is held at 2 and the
        // column becomes 20, one cell right of the text.
        const int row = std::min(p / kRowLength, kRows - 1);
        const int column = p - row * kRowLength;
        x = 8 * (4 + column);
        y = 8 * (row + 1);
    }
    void toggle_cursor() {
        int x = 0, y = 0;
        cursor_cell(x, y);
        invert_cells(app, x, y, 1);
    }
    // Every row drawn in full, freed cells as blanks.
    void draw() {
        for (int row = 0; row < kRows; ++row) {
            char line[kRowLength + 1];
            for (int i = 0; i < kRowLength; ++i) {
                const int p = row * kRowLength + i;
                line[i] = p < length ? text[static_cast<std::size_t>(p)] : ' ';
            }
            line[kRowLength] = '\0';
            draw_text(app, 32, 8 * (row + 1), line);
        }
        toggle_cursor();
    }
};

}  // namespace

int multi_line_editor(UiContext& app, int maximum, KeyCode first_key, const char* title, std::span<char> out,
                      const Validator& validator) {
    // Keeps the length within the text array; with a maximum of 0 no character can be entered.
    maximum = std::clamp(maximum, 0, kLongTextMaximum);
    auto box = editor_box(app, title, 22, kRows);
    LongTextEditor ed{app};
    // Any other first key is ignored and the text starts empty; what out already holds is not
    // loaded.
    if (first_key >= 32 && first_key <= 122 && maximum >= 1) {
        ed.text[0] = static_cast<char>(first_key);
        ed.length = ed.cursor = 1;
    }
    ed.draw();
    for (;;) {
        const KeyCode key = wait_key(app);
        if (key == KeyEsc) return -1;
        if (key == KeyEnter) {
            FieldValue value;
            copy_field_text(value.text, std::string_view(ed.text.data(), static_cast<std::size_t>(ed.length)),
                            static_cast<std::size_t>(maximum));
            copy_field_text(out, field_text_view(value.text));
            // A validator accepts with any value but 0. On 0 the editor goes on with the text and
            // the cursor still shown, as the cursor is only taken off further down.
            if (!validator || validator(app, value) != 0) return 0;
            continue;
        }
        // Taken off before the cursor moves: after 60 characters it stands in column 20, which
        // draw does not repaint, so it would stay behind there. Since draw ends by showing the
        // cursor, ignored keys must pass through it too.
        ed.toggle_cursor();
        auto at = [&](int p) { return ed.text.begin() + p; };
        if (key >= 32 && key <= 122) {
            if (ed.length < maximum) {
                // The ranges overlap and move right, so copying starts at the end. Typing B at
                // cursor 1 of ACD first shifts CD to places 2 and 3.
                std::copy_backward(at(ed.cursor), at(ed.length), at(ed.length + 1));
                *at(ed.cursor) = static_cast<char>(key);
                ++ed.cursor;
                ++ed.length;
            }
        } else if (key == KeyBackspace) {
            if (ed.cursor >= 1) {
                // Moving left, the overlapping copy is correct from the front. It closes the gap
                // over the character before the cursor.
                std::copy(at(ed.cursor), at(ed.length), at(ed.cursor - 1));
                --ed.cursor;
                --ed.length;
            }
        } else if (key == KeyDel) {
            if (ed.cursor < ed.length) {
                std::copy(at(ed.cursor + 1), at(ed.length), at(ed.cursor));
                --ed.length;
            }
        } else if (key == KeyLeft) {
            if (ed.cursor > 0) --ed.cursor;
        } else if (key == KeyRight) {
            if (ed.cursor < ed.length) ++ed.cursor;
        }
        *at(ed.length) = '\0';
        ed.draw();
    }
}

int edit_zone_offset_box(UiContext& app, const char* title, std::int16_t& minutes, const Validator& validator) {
    FieldValue value;
    value.integer = minutes;
    const int result = run_box(app, title, FieldKind::ZoneOffsetField, 6, value, validator);
    // Esc replaces the caller's value with 0, which can also be a valid entry, so only the result
    // tells the two apart.
    minutes = result == 0 ? static_cast<std::int16_t>(value.integer) : 0;
    return result;
}

int edit_seconds_of_day_box(UiContext& app, const char* title, std::int32_t& seconds, const Validator& validator) {
    FieldValue value;
    value.integer = seconds;
    const int result = run_box(app, title, FieldKind::SecondsOfDayField, 8, value, validator);
    seconds = result == 0 ? value.integer : 0;
    return result;
}

int edit_date_box(UiContext& app, const char* title, std::span<char> text, const Validator& validator) {
    FieldValue value;
    // The edit works on a copy; text is written only once the editor has returned.
    copy_field_text(value.text, field_text_view(text));
    const int result = run_box(app, title, FieldKind::DateField, 8, value, validator);
    copy_field_text(text, result == 0 ? field_text_view(value.text) : std::string_view{});
    return result;
}

}  // namespace quendal
