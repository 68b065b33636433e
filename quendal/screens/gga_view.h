// The GGA view: the raw fields of the receiver's GGA sentences under the title "$GPGGA". The
// five rows are drawn in place after each GGA sentence while the view is in front.
#pragma once

namespace quendal {

struct ScreenContext;

void gga_view_screen(ScreenContext& app);
// Draws the characters of the five rows that differ from what the view shows.
void show_gga_lines(ScreenContext& app);

}  // namespace quendal
