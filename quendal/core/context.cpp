/*
 * Closes the receiver link first, then restores the timer vector if it was taken.
 */
#include "quendal/core/context.h"

#include "quendal/core/receiver_commands.h"

namespace quendal {

CoreContext::~CoreContext() {
    close_receiver_link(*this);
    if (tick_handler_installed) machine.set_vector(pc::kVectorTimer, saved_timer_vector);
}

}  // namespace quendal
