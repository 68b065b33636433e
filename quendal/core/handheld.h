// The handheld's own BIOS services, made only when the program runs on the handheld. On this
// host they do nothing; the machine records every call.
#pragma once

namespace quendal {

struct App;

// Start-up: keypad PgUp/PgDn keys, system and serial settings.
void handheld_setup(App& app);
// Exit: undo the keypad setting and restore the display.
void handheld_exit(App& app);

}  // namespace quendal
