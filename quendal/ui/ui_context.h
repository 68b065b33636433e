// What the display toolkit works on: the core's machine, screen stack, message table and
// receiver link, with the display's glyphs and the toolkit's own state.
#pragma once
#include <cstdint>

#include "quendal/core/context.h"
#include "quendal/ui/display.h"
#include "quendal/ui/ui_state.h"

namespace quendal {

struct UiContext : CoreContext {
    using CoreContext::CoreContext;

    Display display;
    UiState ui;  // pending key, open notices, progress, status column

    std::int16_t low_supply_threshold = 90;  // tenths of a volt: the status column's alarm
};

}  // namespace quendal
