// What the toolkit and the status column keep for one run.
#pragma once
#include <vector>

#include "quendal/ui/keycodes.h"
#include "quendal/ui/status_column.h"

namespace quendal {

struct UiState {
    // A key that closed the key-help box, read again by the next key reader; 0 when empty.
    KeyCode pending_key = 0;
    // The wait notices now open, last opened last: whether each pushed its screen number.
    std::vector<bool> wait_notices;
    // The last progress percentage drawn (-1: none since the box opened).
    std::int16_t progress_percent = -1;
    // The progress boxes now open: whether each pushed its screen number.
    std::vector<bool> progress_pushed;
    StatusColumnState status_column;
};

}  // namespace quendal
