// The handheld's own BIOS services, made only when the program runs on the handheld. On this
// host they do nothing; the machine records every call.
#pragma once

namespace quendal {

struct CoreContext;

// Start-up: keypad PgUp/PgDn keys, system and serial settings.
void handheld_setup(CoreContext& app);
// Exit: undo the keypad setting and restore the display.
void handheld_exit(CoreContext& app);

}  // namespace quendal
