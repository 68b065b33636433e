// Default updaters: they do nothing. Each is weak, so a screen that defines its own updater
// (in the screen's file) replaces the default without touching this file.
#include "quendal/screens/screen_updaters.h"

namespace quendal {

[[gnu::weak]] void show_channel_row(App&, const ChannelRecord&) {}
[[gnu::weak]] void show_channel_bar(App&, const ChannelRecord&) {}
[[gnu::weak]] void show_zone_date_time(App&) {}
[[gnu::weak]] void show_station_position(App&) {}
[[gnu::weak]] void update_position_status(App&) {}
[[gnu::weak]] void show_radio_status(App&) {}
[[gnu::weak]] void show_position_fix(App&, std::span<const double, 6>) {}

}  // namespace quendal
