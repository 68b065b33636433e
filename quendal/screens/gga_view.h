// The GGA view: the raw fields of the receiver's GGA sentences under the title "$GPGGA". The
// five rows are drawn in place by the GGA handler while the view is in front.
#pragma once

namespace quendal {

struct App;

void gga_view_screen(App& app);

}  // namespace quendal
