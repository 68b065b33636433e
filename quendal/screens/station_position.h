// The station-position screen: where the differential reference station is, as the receiver
// reports it in its station-position sentence, live while the screen is shown.
#pragma once

namespace quendal {

struct App;

void station_position_screen(App& app);

}  // namespace quendal
