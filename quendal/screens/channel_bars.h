// Page 2/2 of the satellite view: one vertical bar per receiver channel showing its signal
// level or its satellite's elevation, and a details box for the selected channel.
#pragma once

#include "quendal/receiver/receiver_state.h"
#include "quendal/screens/satellite_state.h"

namespace quendal {

struct ScreenContext;

void channel_bar_screen(ScreenContext& app);

// One per-channel tracking record while the bar graph is in front and its data flows.
void show_channel_bar(ScreenContext& app, const ChannelRecord& record);
// The same for the receiver's last tracking sentence.
void update_channel_bars(ScreenContext& app);

constexpr int kBarsLeft = 5;     // x0
constexpr int kBarsRight = 148;  // the pitch divides the room up to here
constexpr int kBarBase = 56;
constexpr int kBarFullHeight = 49;
constexpr int kLevelScale = 60, kElevationScale = 90;
constexpr int kMinChannels = 5, kMaxChannels = 16;

struct BarLayout {
    int pitch = 0;
    int width = 0;
};
// Pitch and bar width for `count` channels (5 to 16).
BarLayout bar_layout(int count);
// Height a bar of `value` gets on `scale` (clamped to 0 ... scale; 0 for scale 0).
int bar_height(float value, int scale, int full_height);
// The value a channel's record gives in display mode 0 (level) or 1 (elevation).
float bar_value(const ChannelRecord& record, int mode);

}  // namespace quendal
