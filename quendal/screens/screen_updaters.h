// What the sentence handlers ask of the operating screens while a screen is in front; each
// screen defines its updater in its own file.
#pragma once
#include <span>

#include "quendal/receiver/receiver_hooks.h"

namespace quendal {

struct App;

void show_channel_row(App& app, const ChannelRecord& record);      // satellite list
void show_channel_bar(App& app, const ChannelRecord& record);      // channel bar graph
void show_zone_date_time(App& app);                                // date and time
void show_station_position(App& app);                              // station position
void update_position_status(App& app);                             // position
void show_radio_status(App& app);                                  // differential
void show_position_fix(App& app, std::span<const double, 6> values);   // position

}  // namespace quendal
