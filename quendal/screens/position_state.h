// What the position screen keeps for the whole run: its page and what it last showed.
#pragma once
#include <cstdint>

namespace quendal {

struct PositionScreenState {
    std::int16_t page = 1;                   // 1 or 2; kept between visits
    std::int16_t shown_fix_satellites = -1;  // what page 1 last showed; -1 after drawing it
    std::int16_t shown_position_type = -1;
    std::int16_t shown_fix_valid = -1;
    bool labels_grid = false;  // the page's labels were drawn for grid values
};

}  // namespace quendal
