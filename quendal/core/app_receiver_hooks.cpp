// The program's side of the receiver link.
#include "quendal/core/app_receiver_hooks.h"

#include "quendal/core/app.h"

namespace quendal {

int AppReceiverHooks::top_screen() { return quendal::top_screen(app_); }

}  // namespace quendal
