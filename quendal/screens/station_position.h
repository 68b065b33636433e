// The station-position screen: where the differential reference station is, as the receiver
// reports it in its station-position sentence, live while the screen is shown.
#pragma once

namespace quendal {

struct ScreenContext;

void station_position_screen(ScreenContext& app);
// Shows the receiver's last station-position sentence while the screen is in front.
void show_station_position(ScreenContext& app);

}  // namespace quendal
