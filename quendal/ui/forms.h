// Forms: labelled value fields one a row, one of them highlighted. The operator moves the
// highlight with Up and Down, starts editing a field by typing its first character, and opens
// a choice field's list with Right.
#pragma once
#include <cstdint>
#include <functional>
#include <span>

#include "quendal/ui/field_kinds.h"
#include "quendal/ui/keycodes.h"

namespace quendal {

// Shows every entry: its label at column 0 of its row and its value right-aligned to end at
// column 28. Kinds that only editor boxes use are skipped.
void draw_form(UiContext& app, std::span<const FormEntry> entries);
// Rebuilds one entry's display text from its value and draws label and value; cells the value
// no longer covers are cleared. A choice field's list takes the field's label as its title,
// here and again each time Right opens it.
void display_field(UiContext& app, const FormEntry& entry);
// Inverts the cells of the entry's value as shown (at least one cell); again removes it.
void highlight_field(UiContext& app, int index, std::span<const FormEntry> entries);
// The form's reaction to one key other than those the screen handles itself (Esc, F1, F2, F4
// and its own keys). `selected` is the highlighted entry.
void form_key(UiContext& app, KeyCode key, std::span<FormEntry> entries, std::int16_t& selected);
// What a form screen adds to its key loop: Enter's own action (unset: Enter goes to form_key
// like any other key), and what is done after each key that form_key took.
struct FormKeys {
    std::function<void()> on_enter;
    std::function<void()> after_key;
};
// The key loop of a form screen: the common keys go to handle_common_key (it returns when the
// screen must go back to the dispatcher), Enter to `keys.on_enter` when it is set, every other
// key to form_key and then `keys.after_key`.
void run_form(UiContext& app, std::span<FormEntry> entries, std::int16_t& selected, const FormKeys& keys = {});
// Runs the line editor on the field's row after its label and, when it accepts, stores the
// new value; the field is shown again either way. 0 when a value was stored, -1 otherwise.
int edit_field_in_place(UiContext& app, int index, std::span<FormEntry> entries, KeyCode first_key);

// Whether `key` starts editing a field of `kind` (choice and zone-offset fields are never
// started by typing).
bool starts_edit(FieldKind kind, KeyCode key);

}  // namespace quendal
