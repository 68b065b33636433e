// The whole text of a long-text field in a box.
#pragma once

#include "quendal/ui/field_kinds.h"

namespace quendal {

// A notice titled with the label, the text in lines of 20 characters (up to three); closed
// with Esc.
void show_long_text(UiContext& app, const LongTextFieldRecord& record);

}  // namespace quendal
