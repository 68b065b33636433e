// The fix-mode screen: enhanced differential (XTGPS) or plain GPS positioning.
#pragma once

namespace quendal {

struct ScreenContext;

// The receiver's fix modes.
constexpr int kFixModeGps = 3;
constexpr int kFixModeXtgps = 6;

// FixMode: reads the receiver's fix mode, then offers the choice; Enter sends it again.
void fix_mode_screen(ScreenContext& app);

// Validator of the choice (0 XTGPS, 1 GPS): stores the mode and sends the FIXMOD command with
// the differential station's number. 1 when it went out, 0 when not (other choices: 0, nothing
// sent).
int fix_mode_changed(ScreenContext& app, int choice);

// The FIXMOD setting as this screen sends it, framed by the wait notice; a failure shows
// message 115. 0 when sent.
int send_fix_mode(ScreenContext& app, int mode);

}  // namespace quendal
