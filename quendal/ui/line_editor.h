// The one line editor: edits a value of a field kind on one text row, filters the keys the kind
// allows, keeps the separators of time, date and angle templates in place, and on Enter
// converts and checks the text before it hands the value back.
#pragma once
#include <string_view>

#include "quendal/ui/field_kinds.h"
#include "quendal/ui/keycodes.h"

namespace quendal {

// Notices of the editors.

// The longest text a line editor edits (one display row).
constexpr int kLineEditorMaximum = 29;

// Edits a value of `kind` with its first character at pixel (x, y). `first_key` is the key
// that started the edit (0 for none); `maximum` bounds the free kinds (at most 29). `value`
// holds the starting value of the template kinds (the text of DateField) and receives the
// converted value. The validator, if any, decides whether an accepted value ends the edit.
// 0 when a value was accepted, -1 on Esc.
int line_editor(UiContext& app, FieldKind kind, int x, int y, int maximum, KeyCode first_key, UnitCategory unit,
                FieldValue& value, const Validator& validator);

// What Enter makes of an editor's text.
enum class EntryResult {
    Accepted,  // `value` holds the converted value
    Empty,     // nothing was entered (message 120)
    Invalid,   // not a valid value of the kind (message 114)
    Ignored,   // Enter does nothing for this kind
};
EntryResult convert_entry(FieldKind kind, std::string_view text, int maximum, UnitCategory unit, FieldValue& value);

// Whether `key` may be typed at `position` of a kind's text.
bool editor_accepts(FieldKind kind, int position, KeyCode key);

// Days in a month of a year (1-12; 0 outside).
int days_in_month(int year, int month);

}  // namespace quendal
