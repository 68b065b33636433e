// The home screen: six pictograms, each opening a group of screens, and beside them the
// receiver's family and model, the date, the clock and the supply voltage.
#pragma once
#include <cstdint>

#include "quendal/core/screen_stack.h"
#include "quendal/screens/home_state.h"

namespace quendal {

struct ScreenContext;

// Fills the six icon records (titles, entries, positions, pictures); after the start-up
// sequence.
void fill_home_icons(ScreenContext& app);

// Runs Home until it has pushed another screen.
void home_screen(ScreenContext& app);

// The chosen entry of the icon's list, -1 when cancelled, 0 at once for fewer than two entries.
std::int16_t open_icon_menu(ScreenContext& app, int icon);
void draw_icon(ScreenContext& app, int icon);
void highlight_icon(ScreenContext& app, int icon);
void unhighlight_icon(ScreenContext& app, int icon);

// The screen an icon's entry opens, or -1 for an entry the table does not list.
ScreenId home_entry_screen(int icon, int entry);
// The first highlighted icon for a radio type.
std::int16_t first_home_icon(std::int16_t radio_type);

}  // namespace quendal
