// The line editor.
#include "quendal/ui/line_editor.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "quendal/core/message_numbers.h"
#include "quendal/ui/angle_text.h"
#include "quendal/ui/display.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/message_box.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

namespace {

// A template: what may be typed at each position ('d' digit, 'n' N or S, 'e' E or W, 's' plus
// or minus, '-' a separator that cannot be typed over), and the text a position takes when the
// starting text is too short.
struct Template {
    // The mask holds one letter for each screen cell, so its length is also the length of the
    // edited text. The blank text of a kind must have that same length, because fit_template reads
    // it by the same index.
    const char* mask;
    const char* blank;
};

const Template* template_of(FieldKind kind) {
    // The text is split after \xF8 because a hex escape takes in every hex digit that follows it,
    // and the zeros of the minutes would otherwise become part of the character.
    static constexpr Template kLatitude{"dd-dd-dd-dddd-n",
                                        "00\xF8"
                                        "00'00.0000\"N"};
    static constexpr Template kLongitude{"ddd-dd-dd-dddd-e",
                                         "000\xF8"
                                         "00'00.0000\"E"};
    static constexpr Template kZoneOffset{"sdd-dd", "+00:00"};
    static constexpr Template kSecondsOfDay{"dd-dd-dd", "00:00:00"};
    // The blanks are spaces rather than zeros, so a date left unfilled fails the sscanf in
    // convert_entry and comes back as Invalid.
    static constexpr Template kDate{"dd-dd-dd", "  /  /  "};
    static constexpr Template kMinutesOfDay{"dd-dd", "00:00"};
    switch (kind) {
    case FieldKind::LatitudeField: return &kLatitude;
    case FieldKind::LongitudeField: return &kLongitude;
    case FieldKind::ZoneOffsetField: return &kZoneOffset;
    case FieldKind::SecondsOfDayField: return &kSecondsOfDay;
    case FieldKind::DateField: return &kDate;
    case FieldKind::MinutesOfDayField: return &kMinutesOfDay;
    // Null marks a free kind: the text may grow and shrink, and free_kind_accepts filters its keys
    // instead of a mask.
    default: return nullptr;
    }
}

bool is_digit(KeyCode key) { return key >= '0' && key <= '9'; }

bool free_kind_accepts(FieldKind kind, KeyCode key) {
    switch (kind) {
    case FieldKind::TextField:
    case FieldKind::LongTextField:
    // The range runs from the space to 'z', so braces, the bar and the tilde are refused, as are
    // extended keys, whose codes start at 500.
    case FieldKind::ChoiceTextField: return key >= 32 && key <= 122;
    // The filter sees one key without its neighbours. A text such as "+-" can therefore be typed
    // and is refused only on Enter, when read_real finds no number in it.
    case FieldKind::RealField: return is_digit(key) || key == ' ' || key == '.' || key == '+' || key == '-';
    case FieldKind::SignedIntField:
    case FieldKind::SignedLongField: return is_digit(key) || key == '+' || key == '-';
    case FieldKind::UnsignedIntField:
    case FieldKind::UnsignedLongField: return is_digit(key);
    default: return false;
    }
}

// A NUL-terminated copy of a text for the C readers.
struct CText {
    // A string_view need not end in a NUL, but strtod, strtoll and sscanf read until they meet
    // one.
    explicit CText(std::string_view text) { copy_field_text(buffer, text); }
    char buffer[64];
};

bool read_real(std::string_view text, double& out) {
    CText c(text);
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would make a good
    // number look bad.
    errno = 0;
    const double v = std::strtod(c.buffer, &end);
    // An end pointer still at the start means no number was read. The finite check also turns away
    // the words "inf" and "nan", which strtod accepts. `out` is written only after all tests pass.
    if (end == c.buffer || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool read_integer(std::string_view text, long long& out) {
    CText c(text);
    char* end = nullptr;
    errno = 0;
    // Base 10 is fixed so that leading zeros do not switch to octal: "010" is ten.
    const long long v = std::strtoll(c.buffer, &end, 10);
    if (end == c.buffer || errno == ERANGE) return false;
    out = v;
    return true;
}

// An integer entry divided by the unit's factor where the category converts, truncated, and
// within what the field holds.
bool integer_entry(std::string_view text, UnitCategory unit, double lowest, double highest, std::int32_t& out) {
    long long n = 0;
    if (!read_integer(text, n)) return false;
    double v = static_cast<double>(n);
    // Truncation goes toward zero, so a converted 7.9 is stored as 7 and -7.9 as -7. The limits
    // below apply to this converted value, not to the number typed.
    if (unit_converts(unit)) v = std::trunc(stored_value(v, unit));
    // The test is written as a negated "inside" so that a NaN fails it too. It must precede the
    // cast, since converting a double that does not fit the integer is undefined.
    if (!(v >= lowest && v <= highest)) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// The starting text of an edit.
void initial_text(FieldKind kind, KeyCode first_key, const FieldValue& value, std::span<char> text) {
    text[0] = '\0';
    const std::size_t size = text.size();
    switch (kind) {
    case FieldKind::LatitudeField:
        // The width pads on the left to the 15 cells of the latitude mask, which keeps the last
        // character under the mask's hemisphere position. Longitude does the same with 16.
        std::snprintf(text.data(), size, "%15s", angle_text(value.real, kind, true).data());
        break;
    case FieldKind::LongitudeField:
        std::snprintf(text.data(), size, "%16s", angle_text(value.real, kind, true).data());
        break;
    case FieldKind::ZoneOffsetField: {
        const long v = value.integer;
        const long magnitude = std::labs(v);
        const int sign = v < 0 ? -1 : 1;
        std::snprintf(text.data(), size, "%+03ld:%02ld", sign * (magnitude / 60), magnitude % 60);
        break;
    }
    case FieldKind::SecondsOfDayField: {
        const long v = value.integer;
        // For example 45296 gives 12 hours, 2096 / 60 = 34 minutes and 56 seconds, shown as
        // "12:34:56".
        std::snprintf(text.data(), size, "%02ld:%02ld:%02ld", v / 3600, (v % 3600) / 60, v % 60);
        break;
    }
    case FieldKind::DateField: copy_field_text(text, field_text_view(value.text)); break;
    case FieldKind::MinutesOfDayField: {
        const long v = value.integer;
        std::snprintf(text.data(), size, "%02ld:%02ld", v / 60, v % 60);
        break;
    }
    default:
        // A free kind never starts from the stored value: the edit begins with the key that opened
        // it, or empty when that key is 0 or not allowed.
        if (free_kind_accepts(kind, first_key)) {
            text[0] = static_cast<char>(first_key);
            text[1] = '\0';
        }
        break;
    }
}

// Gives a template text exactly the template's length: missing positions from the blank
// template, anything beyond cut off.
void fit_template(const Template& t, std::span<char> text) {
    const std::size_t length = std::strlen(t.mask);
    std::size_t have = field_text_view(text).size();
    // For a minutes field, "12" is completed from position 2 of the blank to "12:00". The second
    // condition keeps one place for the terminator.
    for (; have < length && have + 1 < text.size(); ++have) text[have] = t.blank[have];
    text[std::min(length, text.size() - 1)] = '\0';
}

// line_editor fills the first six fields by position, so their order matters. Between keys, 0 <=
// cursor <= length holds and text[length] is the NUL. Each character cell is 8 pixels wide.
struct Editor {
    UiContext& app;
    FieldKind kind;
    int x, y;
    int maximum;
    const Template* shape;  // null for free kinds
    std::array<char, 64> text{};
    int length = 0;
    int cursor = 0;

    void draw() {
        draw_text(app, x, y, text.data());
        // The cursor may stand one cell past the last character, where the next character of a
        // free kind goes.
        invert_cells(app, x + 8 * cursor, y, 1);
    }
    // Takes the cursor off before a change; draw() puts it back.
    void hide_cursor() { invert_cells(app, x + 8 * cursor, y, 1); }
    // draw() writes only the characters that remain, so the last cell of the longer text has to be
    // cleared separately. With an old length of 5 that is the cell at x + 32.
    void blank_freed_cell(int old_length) { draw_text(app, x + 8 * (old_length - 1), y, " "); }

    void type(KeyCode key) {
        if (shape) {
            // With the cursor on a separator or past the last cell the mask refuses every key, so
            // nothing is overwritten there.
            if (!editor_accepts(kind, cursor, key)) return;
            text[static_cast<std::size_t>(cursor)] = static_cast<char>(key);
            ++cursor;
            // After the second hour digit of "12:34" the cursor goes from 1 to 2 and then over the
            // colon to 3. One step is enough because no mask has two separators in a row.
            if (cursor < length && shape->mask[cursor] == '-') ++cursor;
            return;
        }
        if (!free_kind_accepts(kind, key) || length >= maximum) return;
        // The tail moves together with its NUL, hence the + 1. Inserting at 2 in "abd" moves two
        // bytes, the 'd' and the terminator.
        std::memmove(&text[static_cast<std::size_t>(cursor) + 1], &text[static_cast<std::size_t>(cursor)],
                     static_cast<std::size_t>(length - cursor + 1));
        text[static_cast<std::size_t>(cursor)] = static_cast<char>(key);
        ++cursor;
        ++length;
    }
    // Removes the character at `at`.
    void remove_at(int at) {
        // The count includes the NUL: removing position 1 of "abcd" moves the three bytes "cd" and
        // terminator. The cursor is left to the caller.
        std::memmove(&text[static_cast<std::size_t>(at)], &text[static_cast<std::size_t>(at) + 1],
                     static_cast<std::size_t>(length - at));
        // This needs the length from before the removal, so it comes ahead of the decrement.
        blank_freed_cell(length);
        --length;
    }
};

}  // namespace

bool editor_accepts(FieldKind kind, int position, KeyCode key) {
    const Template* t = template_of(kind);
    // Free kinds follow the same rule at every position, so `position` is not looked at.
    if (!t) return free_kind_accepts(kind, key);
    if (position < 0 || position >= static_cast<int>(std::strlen(t->mask))) return false;
    switch (t->mask[position]) {
    case 'd': return is_digit(key);
    case 'n': return key == 'N' || key == 'S' || key == 'n' || key == 's';
    case 'e': return key == 'E' || key == 'W' || key == 'e' || key == 'w';
    case 's': return key == '+' || key == '-';
    default: return false;
    }
}

int days_in_month(int year, int month) {
    // The 0 lets convert_entry reject a bad month without a test of its own, as any day from 1 up
    // is greater than 0.
    if (month < 1 || month > 12) return 0;
    const std::chrono::year_month_day_last last{std::chrono::year{year} /
                                                std::chrono::month{static_cast<unsigned>(month)} / std::chrono::last};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

EntryResult convert_entry(FieldKind kind, std::string_view text, int maximum, UnitCategory unit, FieldValue& value) {
    // Only these two kinds may be stored empty, which lets the operator clear a text.
    const bool text_kind = kind == FieldKind::TextField || kind == FieldKind::ChoiceTextField;
    if (text.empty() && !text_kind) return EntryResult::Empty;
    CText c(text);
    switch (kind) {
    case FieldKind::TextField:
    case FieldKind::ChoiceTextField:
        // A negative maximum would turn into a huge size_t, so it is raised to 0 first.
        copy_field_text(value.text, text, static_cast<std::size_t>(std::max(maximum, 0)));
        return EntryResult::Accepted;
    case FieldKind::RealField: {
        double v = 0.0;
        if (!read_real(text, v)) return EntryResult::Invalid;
        if (unit_converts(unit)) v = stored_value(v, unit);
        value.real = v;
        return EntryResult::Accepted;
    }
    case FieldKind::SignedIntField:
    case FieldKind::UnsignedIntField:
        if (!integer_entry(text, unit, std::numeric_limits<std::int16_t>::min(),
                           std::numeric_limits<std::int16_t>::max(), value.integer))
            return EntryResult::Invalid;
        return EntryResult::Accepted;
    case FieldKind::SignedLongField:
    case FieldKind::UnsignedLongField:
        if (!integer_entry(text, unit, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max(), value.integer))
            return EntryResult::Invalid;
        return EntryResult::Accepted;
    case FieldKind::LatitudeField:
    case FieldKind::LongitudeField: {
        double v = 0.0;
        if (parse_angle(kind, text, v) != 0) return EntryResult::Invalid;
        value.real = v;
        return EntryResult::Accepted;
    }
    case FieldKind::ZoneOffsetField: {
        int h = 0, m = 0;
        if (std::sscanf(c.buffer, "%d:%d", &h, &m) != 2) return EntryResult::Invalid;
        if (h < -23 || h > 23 || m < 0 || m > 59) return EntryResult::Invalid;
        value.integer = h >= 0 ? h * 60 + m : h * 60 - m;
        return EntryResult::Accepted;
    }
    case FieldKind::SecondsOfDayField: {
        int h = 0, m = 0, s = 0;
        if (std::sscanf(c.buffer, "%d:%d:%d", &h, &m, &s) != 3) return EntryResult::Invalid;
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return EntryResult::Invalid;
        // 12:34:56 becomes 43200 + 2040 + 56 = 45296, the reverse of initial_text. The largest
        // result is 86399.
        value.integer = 3600 * h + 60 * m + s;
        return EntryResult::Accepted;
    }
    case FieldKind::DateField: {
        int day = 0, month = 0, year = 0;
        if (std::sscanf(c.buffer, "%d/%d/%d", &day, &month, &year) != 3) return EntryResult::Invalid;
        if (year < 98) year += 100;  // years from 1900: 00-97 are 2000-2097
        // The century must be settled before this check because leap years depend on it: 29/02/00
        // is year 2000 and passes, 29/02/99 is 1999 and fails.
        if (year < 0 || year > 9999 || day < 1 || day > days_in_month(1900 + year, month)) return EntryResult::Invalid;
        copy_field_text(value.text, text);
        return EntryResult::Accepted;
    }
    case FieldKind::MinutesOfDayField: {
        int h = 0, m = 0;
        if (std::sscanf(c.buffer, "%d:%d", &h, &m) != 2) return EntryResult::Invalid;
        if (h < 0 || h > 23 || m < 0 || m > 59) return EntryResult::Invalid;
        value.integer = 60 * h + m;
        return EntryResult::Accepted;
    }
    // LongTextField ends here, so Enter on a text of that kind leaves the editor open without a
    // notice.
    default: return EntryResult::Ignored;
    }
}

int line_editor(UiContext& app, FieldKind kind, int x, int y, int maximum, KeyCode first_key, UnitCategory unit,
                FieldValue& value, const Validator& validator) {
    Editor ed{app, kind, x, y, std::clamp(maximum, 0, kLineEditorMaximum), template_of(kind)};
    initial_text(kind, first_key, value, ed.text);
    if (ed.shape) {
        fit_template(*ed.shape, ed.text);
        ed.length = static_cast<int>(std::strlen(ed.shape->mask));
        ed.cursor = 0;
        // The opening key overtypes the first cell: '0' on "12:34" gives "02:34" with the cursor
        // at 1. No mask has a separator at position 1, so none needs skipping here.
        if (first_key != 0 && editor_accepts(kind, 0, first_key)) {
            ed.text[0] = static_cast<char>(first_key);
            ed.cursor = 1;
        }
    } else {
        ed.text[static_cast<std::size_t>(ed.maximum)] = '\0';
        ed.length = ed.cursor = static_cast<int>(std::strlen(ed.text.data()));
    }
    ed.draw();

    for (;;) {
        const KeyCode key = wait_key(app);
        if (key == KeyEsc) {
            ed.hide_cursor();
            return -1;
        }
        if (key == KeyEnter) {
            const std::string_view typed(ed.text.data(), static_cast<std::size_t>(ed.length));
            switch (convert_entry(kind, typed, ed.maximum, unit, value)) {
            // `continue` goes on with the outer key loop, keeping the typed text for correction,
            // while `break` in the Accepted case leaves only the switch.
            case EntryResult::Empty: show_notice(app, kNoticeWarning, msg(app, message::kNothingEntered)); continue;
            case EntryResult::Invalid: show_notice(app, kNoticeWarning, msg(app, message::kInvalidEntry)); continue;
            case EntryResult::Ignored: continue;
            case EntryResult::Accepted: break;
            }
            // The validator finds the converted value already in `value`. A result of 0 keeps the
            // editor open with its text and cursor as they were.
            if (!validator || validator(app, value) != 0) {
                ed.hide_cursor();
                return 0;
            }
            continue;
        }
        // The cursor cell is computed from ed.cursor, so it must be restored before any branch
        // moves the cursor.
        ed.hide_cursor();
        if (key == KeyLeft) {
            if (ed.cursor > 0) --ed.cursor;
        } else if (key == KeyRight) {
            if (ed.cursor < ed.length) ++ed.cursor;
        } else if (key == KeyBackspace) {
            // Template kinds cannot lose characters, since their length must stay that of the
            // mask.
            if (!ed.shape && ed.length >= 1 && ed.cursor >= 1) {
                ed.remove_at(ed.cursor - 1);
                --ed.cursor;
            }
        } else if (key == KeyDel) {
            if (!ed.shape && ed.length >= 1 && ed.cursor < ed.length) ed.remove_at(ed.cursor);
        } else if (key > 0 && key < 256) {
            // This range leaves out time-outs (0), timer ids (negative) and extended keys (500 and
            // up), so the code fits one character.
            ed.type(key);
        }
        ed.draw();
    }
}

}  // namespace quendal
