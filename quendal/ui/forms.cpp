// Forms and the display of their fields.
#include "quendal/ui/forms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "quendal/ui/angle_text.h"
#include "quendal/ui/box_text.h"
#include "quendal/ui/choice_list.h"
#include "quendal/ui/display.h"
#include "quendal/ui/editor_box.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/line_editor.h"
#include "quendal/ui/long_text.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

namespace {

// The marker before choice texts: a right-pointing triangle.
constexpr char kChoiceMarker = '\x10';
constexpr int kValueEndColumn = 28;  // values end before this column
constexpr int kEditEndColumn = 27;   // the last column an editor uses

using Shown = std::array<char, 64>;

// Returns null for an entry that does not fit its kind or has no record, which display_field and
// edit_field_in_place take as nothing to do. Otherwise the pointer goes straight into the record's
// label array, so it is good only as long as the record lives.
const char* label_of(const FormEntry& entry) {
    if (!entry_fits(entry)) return nullptr;
    return std::visit(
        [](const auto& record) -> const char* {
            // The monostate alternative has no label member, so the branch must be chosen at
            // compile time.
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, std::monostate>) return nullptr;
            else return record->label.data();
        },
        entry.field);
}

// What the form shows of an entry's value, as it is drawn.
Shown drawn_text(const FormEntry& entry) {
    // Starts zeroed, so an entry whose record is of another type yields an empty text of length 0.
    Shown out{};
    switch (entry.kind) {
    // The marker takes one cell of its own and so counts in the length used for alignment,
    // clearing and highlighting.
    case FieldKind::ChoiceField:
        if (auto* r = entry_record<ChoiceFieldRecord>(entry))
            std::snprintf(out.data(), out.size(), "%c%s", kChoiceMarker, r->display.data());
        break;
    case FieldKind::ChoiceTextField:
        if (auto* r = entry_record<ChoiceTextFieldRecord>(entry))
            std::snprintf(out.data(), out.size(), "%c%s", kChoiceMarker, r->display.data());
        break;
    // A long text is drawn from its shortened copy; display holds the whole text, which can be
    // wider than the form.
    case FieldKind::LongTextField:
        if (auto* r = entry_record<LongTextFieldRecord>(entry)) copy_field_text(out, field_text_view(r->shown));
        break;
    default:
        std::visit(
            [&out](auto& r) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(r)>, std::monostate>)
                copy_field_text(out, field_text_view(r->display));
            },
            entry.field);
        break;
    }
    return out;
}

int text_length(const Shown& text) { return static_cast<int>(std::strlen(text.data())); }

// A number with its unit text after it.
void number_with_unit(FieldText& display, const char* number, UnitCategory unit) {
    // The number goes in first and the unit gets what is left: a number of 25 characters leaves
    // room for 4 of the unit. At most 29 characters are used, so the remaining span keeps at least
    // the cell for the NUL.
    copy_field_text(display, number);
    const std::size_t used = field_text_view(display).size();
    copy_field_text(std::span<char>(display).subspan(used), unit_text(unit));
}

// Minutes as hours:minutes; a negative value's sign goes with the hours.
void hours_minutes(FieldText& display, std::int16_t value) {
    // Widened to int first, so that even -32768 has a magnitude, and the remainder below cannot be
    // negative. 330 gives 5 and 30, shown as 05:30.
    const int magnitude = std::abs(static_cast<int>(value));
    const int sign = value < 0 ? -1 : 1;
    std::snprintf(display.data(), display.size(), "%02d:%02d", sign * (magnitude / 60), magnitude % 60);
}

// Brings the stored texts up to date with the value. The entry is const, but the record behind its
// pointer is written. drawn_text reads what this leaves, so display_field calls it between
// measuring the old text and fetching the new one.
void rebuild_display(const FormEntry& entry) {
    char number[64];
    switch (entry.kind) {
    case FieldKind::TextField:
        // The display text is the value itself, so nothing is formatted; it is only cut at
        // max_length. The clamp keeps the index inside the 30-character array whatever the record
        // says.
        if (auto* r = entry_record<TextFieldRecord>(entry))
            r->display[static_cast<std::size_t>(std::clamp<int>(r->max_length, 0, 29))] = '\0';
        break;
    case FieldKind::RealField:
        if (auto* r = entry_record<RealFieldRecord>(entry)) {
            // The stored value stays in its base unit; only the printed number is converted. The
            // record's format must take a double here, but an int for the integer kinds.
            std::snprintf(number, sizeof number, r->format.data(), shown_value(r->value, r->unit));
            number_with_unit(r->display, number, r->unit);
        }
        break;
    case FieldKind::SignedIntField:
    case FieldKind::UnsignedIntField:
        if (auto* r = entry_record<IntFieldRecord>(entry)) {
            int shown = r->value;
            // Without a conversion the integer is printed as it is and never passes through a
            // double.
            if (unit_converts(r->unit)) {
                // Truncation is towards zero: 12.9 shows as 12 and -12.9 as -12.
                const double v = std::trunc(shown_value(r->value, r->unit));
                constexpr double kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
                // Converting a double outside the range of int is undefined, so the value is
                // limited before the cast, and a non-finite one becomes 0.
                shown = static_cast<int>(std::clamp(std::isfinite(v) ? v : 0.0, kLow, kHigh));
            }
            std::snprintf(number, sizeof number, r->format.data(), shown);
            number_with_unit(r->display, number, r->unit);
        }
        break;
    case FieldKind::ChoiceField:
        if (auto* r = entry_record<ChoiceFieldRecord>(entry)) {
            // Emptied first, so a missing list or an index outside it shows the marker alone and
            // not the previous item.
            r->display[0] = '\0';
            if (r->list) {
                copy_field_text(r->list->title, field_text_view(r->label));
                if (r->index >= 0 && static_cast<std::size_t>(r->index) < r->list->items.size())
                    copy_field_text(r->display, box_text_view(r->list->items[static_cast<std::size_t>(r->index)]));
            }
        }
        break;
    case FieldKind::LatitudeField:
    case FieldKind::LongitudeField:
        if (auto* r = entry_record<AngleFieldRecord>(entry))
            copy_field_text(r->display, angle_text(r->value, entry.kind, false).data());
        break;
    case FieldKind::LongTextField:
        if (auto* r = entry_record<LongTextFieldRecord>(entry)) {
            const std::string_view text = field_text_view(r->display);
            // At least one cell, for the marker, and at most the 29 characters of a normal display
            // text.
            const int room = std::clamp<int>(r->room, 1, 29);
            // A text that fits exactly is shown whole. A longer one gives up one cell to the
            // marker: 45 characters with room for 20 show as the marker and the first 19.
            if (static_cast<int>(text.size()) > room)
                std::snprintf(r->shown.data(), r->shown.size(), "%c%.*s", kChoiceMarker, room - 1, text.data());
            else copy_field_text(r->shown, text);
        }
        break;
    case FieldKind::ZoneOffsetField:
    case FieldKind::MinutesOfDayField:
        if (auto* r = entry_record<MinutesFieldRecord>(entry)) hours_minutes(r->display, r->value);
        break;
    case FieldKind::ChoiceTextField:
        // The text stands on its own, since it may have been typed; it is not looked up again from
        // the index.
        if (auto* r = entry_record<ChoiceTextFieldRecord>(entry))
            r->display[static_cast<std::size_t>(std::clamp<int>(r->max_length, 0, 29))] = '\0';
        break;
    default: break;
    }
}

// Clears `n` value cells ending at column 28 on `row`.
void clear_value_cells(UiContext& app, int row, int n) {
    // Cells are 8 pixels wide, so n = 5 starts at column 23, x = 184. With n = 0 the width passed
    // on would be -1, hence the test.
    if (n > 0) clear_area(app, 8 * (kValueEndColumn - n), 8 * row, 8 * n - 1, 7);
}

// Clears the editor's cells of a row, from column `c` to column 27.
void clear_edit_cells(UiContext& app, int row, int c) {
    // The edit column lies two past the label's end, so a label of 26 characters or more leaves no
    // cells to clear.
    if (c <= kEditEndColumn) clear_area(app, 8 * c, 8 * row, 8 * (kEditEndColumn + 1 - c) - 1, 7);
}

// Capped because the records keep the chosen index in 16 bits.
std::int16_t list_size(const ChoiceList& list) {
    return static_cast<std::int16_t>(std::min<std::size_t>(list.items.size(), INT16_MAX));
}

// Right on a choice or choice-text field: the list, the validator, and the new value shown.
void choose_for_field(UiContext& app, const FormEntry& entry, std::int16_t selected,
                      std::span<const FormEntry> entries) {
    // Both record types are tried, and the one that matches supplies the list and the item to
    // start from. An entry without a list ignores the key.
    ChoiceList* list = nullptr;
    std::int16_t current = 0;
    if (auto* r = entry_record<ChoiceFieldRecord>(entry)) list = r->list, current = r->index;
    if (auto* r = entry_record<ChoiceTextFieldRecord>(entry)) list = r->list, current = r->index;
    if (!list) return;
    // Fields may share one list: the box is titled with the label of the field it opens for.
    if (auto* r = entry_record<ChoiceFieldRecord>(entry)) copy_field_text(list->title, field_text_view(r->label));
    const int chosen = choose_from_list(app, *list, current, false);
    // A negative result, or one outside the list, leaves the record as it was and skips the
    // validator.
    if (chosen < 0 || chosen >= list_size(*list)) return;
    const std::string_view item = box_text_view(list->items[static_cast<std::size_t>(chosen)]);
    // The validator is asked before anything is stored, so a refusal needs no undoing. It gets
    // both the index and the item's text, whichever of the two kinds the field is.
    if (entry.validator) {
        FieldValue value;
        value.integer = chosen;
        copy_field_text(value.text, item);
        if (entry.validator(app, value) == 0) return;
    }
    // For a choice field the index is enough; rebuild_display looks up the text from it.
    if (auto* r = entry_record<ChoiceFieldRecord>(entry)) r->index = static_cast<std::int16_t>(chosen);
    if (auto* r = entry_record<ChoiceTextFieldRecord>(entry)) {
        r->index = static_cast<std::int16_t>(chosen);
        copy_field_text(r->display, item, static_cast<std::size_t>(std::clamp<int>(r->max_length, 0, 29)));
    }
    display_field(app, entry);
    // Must follow display_field, because the width of the highlight is taken from the newly built
    // text.
    highlight_field(app, selected, entries);
}

// Typing on a long-text field: the three-line editor under the label.
void edit_long_text(UiContext& app, const FormEntry& entry, KeyCode first_key) {
    auto* r = entry_record<LongTextFieldRecord>(entry);
    if (!r) return;
    // The editor gets an empty buffer, not the present text: typing replaces the value and the
    // first key becomes part of the new one. The record is untouched until the editor returns 0.
    LongFieldText text{};
    const int maximum = std::clamp<int>(r->max_length, 0, 60);
    if (multi_line_editor(app, maximum, first_key, r->label.data(), text, entry.validator) == 0) {
        // The shortened copy still belongs to the old text here, so its length tells how many
        // cells to clear.
        clear_value_cells(app, entry.row, text_length(drawn_text(entry)));
        copy_field_text(r->display, field_text_view(text), static_cast<std::size_t>(maximum));
    }
    display_field(app, entry);
}

}  // namespace

// Decides which keys open an editor from form_key. Cursor and function keys arrive as codes from
// 500 up and so fall outside the text range, which ends at 'z'. Zone offsets are refused here
// although edit_field_in_place can edit them, so a screen has to start that edit itself.
bool starts_edit(FieldKind kind, KeyCode key) {
    const bool digit = key >= '0' && key <= '9';
    switch (kind) {
    case FieldKind::TextField:
    case FieldKind::LongTextField:
    case FieldKind::ChoiceTextField: return key >= 32 && key <= 122;
    case FieldKind::RealField: return digit || key == ' ' || key == '.' || key == '+' || key == '-';
    case FieldKind::SignedIntField: return digit || key == '+' || key == '-';
    case FieldKind::LatitudeField:
    case FieldKind::LongitudeField:
    case FieldKind::UnsignedIntField:
    case FieldKind::MinutesOfDayField: return digit;
    default: return false;
    }
}

// Draws the value without its highlight, so a caller showing the selected field must call
// highlight_field afterwards.
void display_field(UiContext& app, const FormEntry& entry) {
    if (box_only_kind(entry.kind)) return;
    const char* label = label_of(entry);
    if (!label) return;
    // Measured before the rebuild, while the record still holds the text as last built. Going from
    // 9 characters to 6, nine cells from column 19 are cleared and the new text starts at column
    // 22.
    const int before = text_length(drawn_text(entry));
    rebuild_display(entry);
    const Shown now = drawn_text(entry);
    const int n = text_length(now);
    if (before > n) clear_value_cells(app, entry.row, before);
    // The label is drawn after the clearing, which can reach into it when the old value was long.
    draw_text(app, 0, 8 * entry.row, label);
    draw_text(app, 8 * (kValueEndColumn - n), 8 * entry.row, now.data());
}

// Draws no highlight; the screen adds it for its selected entry.
void draw_form(UiContext& app, std::span<const FormEntry> entries) {
    for (const FormEntry& entry : entries) display_field(app, entry);
}

void highlight_field(UiContext& app, int index, std::span<const FormEntry> entries) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
    const FormEntry& entry = entries[static_cast<std::size_t>(index)];
    if (!entry_fits(entry) || box_only_kind(entry.kind)) return;
    // An empty value still gets one cell, so the highlight stays visible. The width follows the
    // present text, so a highlight has to be removed before that text changes, or other cells
    // would be inverted.
    const int n = std::max(1, text_length(drawn_text(entry)));
    invert_cells(app, 8 * (kValueEndColumn - n), 8 * entry.row, n);
}

// Expects the highlight of the selected entry to be on the screen already, since moving it works
// by inverting the same cells again.
void form_key(UiContext& app, KeyCode key, std::span<FormEntry> entries, std::int16_t& selected) {
    const int count = static_cast<int>(entries.size());
    // Also covers an empty form, where no index is valid.
    if (selected < 0 || selected >= count) return;
    const FormEntry& entry = entries[static_cast<std::size_t>(selected)];
    if (!entry_fits(entry)) return;
    switch (key) {
    case KeyUp:
        if (selected > 0) {
            // Inverting a second time removes the highlight, so this must run while selected still
            // names the old entry. The first and last entries stop the movement; it does not wrap.
            highlight_field(app, selected, entries);
            --selected;
            highlight_field(app, selected, entries);
        }
        return;
    case KeyDown:
        if (selected < count - 1) {
            highlight_field(app, selected, entries);
            ++selected;
            highlight_field(app, selected, entries);
        }
        return;
    case KeyLeft: return;
    case KeyRight:
        // Reading a long text in full is allowed even when the entry is not editable; choosing
        // from a list is not.
        if (entry.kind == FieldKind::LongTextField) {
            if (auto* r = entry_record<LongTextFieldRecord>(entry)) show_long_text(app, *r);
        } else if ((entry.kind == FieldKind::ChoiceField || entry.kind == FieldKind::ChoiceTextField) &&
                   entry.editable == 1) {
            choose_for_field(app, entry, selected, entries);
        }
        return;
    default: break;
    }
    if (entry.editable != 1 || !starts_edit(entry.kind, key)) return;
    {
        // The block sets the lifetime of the pseudo screen: it lasts through the edit and until
        // the highlight is back.
        PseudoScreen shown(app, Screen::EditorShown);
        if (entry.kind == FieldKind::LongTextField) edit_long_text(app, entry, key);
        else edit_field_in_place(app, selected, entries, key);
        // Both editors redraw the field without its highlight, whether or not a value was
        // accepted.
        highlight_field(app, selected, entries);
    }
}

int edit_field_in_place(UiContext& app, int index, std::span<FormEntry> entries, KeyCode first_key) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return -1;
    const FormEntry& entry = entries[static_cast<std::size_t>(index)];
    const char* label = label_of(entry);
    if (!label) return -1;
    // Two columns are left free after the label: with 6 characters the editor starts at column 8,
    // x = 64.
    const int c = static_cast<int>(std::strlen(label)) + 2;
    const int row = entry.row;

    // Starts out empty. Only angles and minute values are loaded with the present value below; for
    // the other kinds the editor gets no old value.
    FieldValue value;
    int maximum = 0;
    UnitCategory unit = kUnitNone;
    switch (entry.kind) {
    // label_of returned a label, so the record fits the kind and its pointer is used without a
    // test in both switches.
    case FieldKind::TextField: maximum = entry_record<TextFieldRecord>(entry)->max_length; break;
    case FieldKind::ChoiceTextField: maximum = entry_record<ChoiceTextFieldRecord>(entry)->max_length; break;
    case FieldKind::RealField:
        // Numbers may fill the row up to the last edit column: a start at column 8 allows 19
        // characters.
        maximum = kEditEndColumn - c;
        unit = entry_record<RealFieldRecord>(entry)->unit;
        break;
    case FieldKind::SignedIntField:
    case FieldKind::UnsignedIntField:
        maximum = kEditEndColumn - c;
        unit = entry_record<IntFieldRecord>(entry)->unit;
        break;
    case FieldKind::LatitudeField:
    case FieldKind::LongitudeField:
        maximum = entry.kind == FieldKind::LatitudeField ? 15 : 16;
        value.real = entry_record<AngleFieldRecord>(entry)->value;
        break;
    case FieldKind::ZoneOffsetField:
    case FieldKind::MinutesOfDayField:
        maximum = entry.kind == FieldKind::ZoneOffsetField ? 6 : 5;
        value.integer = entry_record<MinutesFieldRecord>(entry)->value;
        break;
    default: return -1;  // choice and long-text fields are not edited on their row
    }

    // Removes the old value together with its highlight before the editor draws; the second call
    // removes what was typed.
    clear_edit_cells(app, row, c);
    // The validator is run by the line editor, so a result of 0 means the value may be stored
    // without asking again.
    const int result = line_editor(app, entry.kind, 8 * c, 8 * row, maximum, first_key, unit, value, entry.validator);
    clear_edit_cells(app, row, c);

    if (result == 0) {
        switch (entry.kind) {
        case FieldKind::TextField: {
            auto* r = entry_record<TextFieldRecord>(entry);
            // A negative max_length would turn into a huge unsigned limit, so it is raised to 0
            // first.
            copy_field_text(r->display, field_text_view(value.text),
                            static_cast<std::size_t>(std::max<int>(r->max_length, 0)));
            break;
        }
        case FieldKind::ChoiceTextField: {
            // Typing changes the text only. The index stays, so the list opens next time at the
            // item chosen last.
            auto* r = entry_record<ChoiceTextFieldRecord>(entry);
            copy_field_text(r->display, field_text_view(value.text),
                            static_cast<std::size_t>(std::max<int>(r->max_length, 0)));
            break;
        }
        case FieldKind::RealField: entry_record<RealFieldRecord>(entry)->value = value.real; break;
        case FieldKind::SignedIntField:
        case FieldKind::UnsignedIntField:
            entry_record<IntFieldRecord>(entry)->value = static_cast<std::int16_t>(value.integer);
            break;
        case FieldKind::LatitudeField:
        case FieldKind::LongitudeField: entry_record<AngleFieldRecord>(entry)->value = value.real; break;
        // Only zone offsets and minutes of the day get here; the first switch has returned for the
        // other kinds not named.
        default: entry_record<MinutesFieldRecord>(entry)->value = static_cast<std::int16_t>(value.integer); break;
        }
    }
    // Needed even after a refusal, because the row was cleared for the editor.
    display_field(app, entry);
    return result;
}

void run_form(UiContext& app, std::span<FormEntry> entries, std::int16_t& selected, const FormKeys& keys) {
    for (;;) {
        // While it waits, wait_key also polls the receiver link, so the form does not hold up
        // reception.
        const KeyCode key = wait_key(app);
        if (is_common_key(key)) {
            // A result of 0, as after the help box, keeps the form running. These keys reach
            // neither form_key nor after_key.
            if (handle_common_key(app, key)) return;
        } else if (key == KeyEnter && keys.on_enter) {
            // Enter with an action of its own skips after_key as well, so the action must do any
            // follow-up itself.
            keys.on_enter();
        } else {
            form_key(app, key, entries, selected);
            if (keys.after_key) keys.after_key();
        }
    }
}

}  // namespace quendal
