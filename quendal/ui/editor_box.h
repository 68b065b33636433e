// Editor boxes: small dialogs that ask for one value under a title, and the three-line editor
// of long texts.
#pragma once
#include <cstdint>
#include <span>

#include "quendal/ui/box_text.h"
#include "quendal/ui/field_kinds.h"
#include "quendal/ui/keycodes.h"

namespace quendal {

// An open editor box: while it lives, EditorShown is on the screen stack and a box of
// max(width + 1, title length + 2) characters and `rows` text rows is open under the title.
class EditorBox {
public:
    EditorBox(UiContext& app, const char* title, int width, int rows);
    ~EditorBox();
    EditorBox(const EditorBox&) = delete;
    EditorBox& operator=(const EditorBox&) = delete;

private:
    PseudoScreen shown_;
    UiContext& app_;
};

// Opens an editor box; it closes when the result goes out of scope.
[[nodiscard]] inline EditorBox editor_box(UiContext& app, const char* title, int width, int rows) {
    return EditorBox(app, title, width, rows);
}

// Edits a text of up to `maximum` (at most 60) characters in three rows of 20, in an editor box
// under `title`; the first key, if any, starts the text. On Enter the text goes to `out` (cut at
// the maximum and at out's room) and the edit ends if there is no validator or it accepts.
// 0 accepted, -1 Esc (out unchanged).
int multi_line_editor(UiContext& app, int maximum, KeyCode first_key, const char* title, std::span<char> out,
                      const Validator& validator);

// The editor boxes. Each edits on the box's first row, starting from the value given (minutes,
// seconds since midnight, a DD/MM/YY text), and returns the editor's result: 0 when a value
// was accepted, -1 on Esc, which leaves the empty text or 0 in the output.
int edit_zone_offset_box(UiContext& app, const char* title, std::int16_t& minutes, const Validator& validator);
int edit_seconds_of_day_box(UiContext& app, const char* title, std::int32_t& seconds, const Validator& validator);
int edit_date_box(UiContext& app, const char* title, std::span<char> text, const Validator& validator);

}  // namespace quendal
