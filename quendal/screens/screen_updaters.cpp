// Updaters of screens not yet built.
#include "quendal/screens/screen_updaters.h"

namespace quendal {

void show_channel_row(App&, const ChannelRecord&) {}
void show_channel_bar(App&, const ChannelRecord&) {}
void show_zone_date_time(App&) {}
void show_station_position(App&) {}
void update_position_status(App&) {}
void show_radio_status(App&) {}
void show_position_fix(App&, std::span<const double, 6>) {}

}  // namespace quendal
