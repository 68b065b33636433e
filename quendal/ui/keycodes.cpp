// Reading a key code from the BIOS keyboard.
#include "quendal/ui/keycodes.h"

#include "quendal/core/app.h"

namespace quendal {

KeyCode read_key_code(App& app) {
    pc::Keyboard& keyboard = app.machine.keyboard();
    while (!keyboard.key_waiting()) app.machine.idle();
    const pc::KeyPress key = keyboard.read_key();
    if (key.ascii == 0) return static_cast<KeyCode>(500 + key.scan);
    return static_cast<KeyCode>(key.ascii);
}

}  // namespace quendal
