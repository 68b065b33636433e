// Stand-in screens.
#include "quendal/core/placeholder_screens.h"

#include "quendal/core/app.h"
#include "quendal/ui/keycodes.h"

namespace quendal {

void placeholder_startup_screen(App& app) {
    clear_work_area(app);
    draw_title(app, msg(app, 13));
    draw_text(app, 0, 48, "QUENDAL2");
    draw_text(app, 0, 56, "09/10/00");
    // Popping itself brings the Home entry that start_up pushed beneath it to the front.
    pop_screen(app);
}

void placeholder_home_screen(App& app) {
    clear_work_area(app);
    draw_title(app, msg(app, 33));
    for (;;) {
        const KeyCode key = read_key_code(app);
        if (key == KeyF4) {
            // Home stays on the stack under the question, so it is in front again once that is
            // popped.
            push_screen(app, Screen::PowerOffConfirm);
            return;
        }
        if (key == KeyEsc) {
            pop_screen(app);
            return;
        }
    }
}

}  // namespace quendal
