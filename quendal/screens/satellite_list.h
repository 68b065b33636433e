// Page 1/2 of the satellite view: up to 14 tracked satellites with elevation, azimuth, a
// rising or setting arrow and a state letter, two columns of seven rows.
#pragma once
#include <string>

#include "quendal/receiver/receiver_state.h"

namespace quendal {

struct ScreenContext;

void satellite_list_screen(ScreenContext& app);

// One per-channel tracking record while the list is in front: frees the rows of channels
// that no longer track a listed satellite, then lists this one in its row or a free one.
void show_channel_row(ScreenContext& app, const ChannelRecord& record);
// The same for the receiver's last tracking sentence.
void update_satellite_list(ScreenContext& app);

// A slot's row: "%2d %2d %3d %c " (satellite, elevation no lower than -9, azimuth, arrow).
std::string satellite_row_text(const ChannelRecord& record);
// The state letter: R (1, 3), U (4), S (5), else a blank.
char satellite_state_letter(int state);
// Where slot i is drawn.
inline int slot_x(int slot) { return slot / 7 * 120; }
inline int slot_y(int slot) { return (slot % 7 + 1) * 8; }

}  // namespace quendal
