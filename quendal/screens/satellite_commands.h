// The output-message switching the two satellite pages send on entry and on leaving.
#pragma once

namespace quendal {

struct ScreenContext;

// Output messages 4 to 7 once, the tracking request, then 4 to 7 on; each only while all
// before went out. With `pause_outputs` the receiver's outputs are stopped around the
// switching-on (OUTOFF and OUTON go out whatever happened). True when everything went out.
bool send_tracking_entry(ScreenContext& app, bool pause_outputs);
// Output messages 4 to 7 off; results are not looked at.
void send_tracking_exit(ScreenContext& app);

}  // namespace quendal
