// Reading a key code from the BIOS keyboard.
#include "quendal/ui/keycodes.h"

#include "quendal/core/app.h"

namespace quendal {

KeyCode read_key_code(App& app) {
    pc::Keyboard& keyboard = app.machine.keyboard();
    for (;;) {
        if (app.receiver) app.receiver->receiver_poll();   // the receiver's reports keep flowing
        if (keyboard.key_waiting()) break;
        app.machine.idle();
    }
    const pc::KeyPress key = keyboard.read_key();
    if (key.ascii == 0) return static_cast<KeyCode>(500 + key.scan);
    return static_cast<KeyCode>(key.ascii);
}

}  // namespace quendal
