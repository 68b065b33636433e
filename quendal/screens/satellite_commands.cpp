// Switching the tracking output messages for the satellite pages.
#include "quendal/screens/satellite_commands.h"

#include "quendal/core/receiver_commands.h"
#include "quendal/receiver/commands.h"
#include "quendal/screens/screen_context.h"

namespace quendal {

namespace {

constexpr int kFirstTrackingMessage = 4, kLastTrackingMessage = 7;
constexpr int kOnce = 6, kOn = 1, kOff = -1;

bool outmes(ScreenContext& app, int message, int value) {
    return send_command(app, command_text(cmd::kOutmes, message, value)) == 0;
}

}  // namespace

bool send_tracking_entry(ScreenContext& app, bool pause_outputs) {
    bool ok = true;
    // The test of ok ends the loop at the first failure: if message 5 does not go out, 6, 7 and
    // the tracking request are skipped and the result is false.
    for (int m = kFirstTrackingMessage; ok && m <= kLastTrackingMessage; ++m) ok = outmes(app, m, kOnce);
    if (ok) ok = send_command(app, cmd::kTr) == 0;
    // Not tied to ok, and neither is the resume below, so a failure in between cannot skip the
    // resume.
    if (pause_outputs) send_command(app, cmd::kOutoff);
    for (int m = kFirstTrackingMessage; ok && m <= kLastTrackingMessage; ++m) ok = outmes(app, m, kOn);
    if (pause_outputs) send_command(app, cmd::kOuton);
    return ok;
}

void send_tracking_exit(ScreenContext& app) {
    // Carries on after a failure, so one lost command does not keep the remaining messages from
    // being switched off.
    for (int m = kFirstTrackingMessage; m <= kLastTrackingMessage; ++m) outmes(app, m, kOff);
}

}  // namespace quendal
