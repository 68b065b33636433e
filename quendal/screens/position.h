// The position screen: two pages, live from the receiver's position and status sentences.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quendal/screens/position_state.h"

namespace quendal {

struct ScreenContext;
struct ReceiverState;

// Position (two pages). Pops at once for a reference-station receiver (radio type 0).
void position_screen(ScreenContext& app);
// Page 1's satellite count and fix name after a status sentence.
void update_position_status(ScreenContext& app);
// The position and its deviations after a position sentence.
void show_position_fix(ScreenContext& app);

// Grid values are shown when a projection is in use and the receiver's coordinate type is not
// one of the angular ones (4, 5, 6).
bool grid_display(const ReceiverState& s);

// The fix name page 1 shows for a fix flag, a position type and the status column's fix state.
const char* fix_name(int fix_valid, int position_type, int fix_letter_state);

}  // namespace quendal
