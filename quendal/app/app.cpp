/*
 * Connects the caller's send hook and the receiver's listener to the screen context.
 */
#include "quendal/app/app.h"

namespace quendal {

App::App(pc::Machine& m, RunHooks h) : ScreenContext(m), hooks(std::move(h)), receiver_events(*this) {
    send_override = hooks.send;
    receiver_listener = &receiver_events;
}

}  // namespace quendal
