// The GGA view.
#include "quendal/screens/gga_view.h"

#include "quendal/core/app.h"
#include "quendal/ui/display.h"
#include "quendal/ui/key_readers.h"

namespace quendal {

void gga_view_screen(App& app) {
    // The next GGA sentence repaints every character of the five rows.
    if (app.receiver) app.receiver->state().gga_redraw = 1;
    clear_work_area(app);
    draw_title(app, "$GPGGA");
    for (;;) {
        const KeyCode key = wait_key(app);
        if (is_common_key(key)) {
            if (handle_common_key(app, key)) return;
        }
    }
}

}  // namespace quendal
