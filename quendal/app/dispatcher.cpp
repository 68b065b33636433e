// The screen dispatcher and the power-off confirmation.
#include "quendal/core/dispatcher.h"

#include <cstdio>

#include "quendal/core/app.h"
#include "quendal/core/receiver_commands.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

void send_outmes(App& app, int message, int value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "$PKVR,OUTMES,%d,,%d", message, value);
    send_command(app, buf);
}

ScreenFunction find_screen(const App& app, ScreenId id) {
    for (const ScreenEntry& e : app.hooks.screens)
        if (e.id == id) return e.run;
    for (const ScreenEntry& e : screen_table())
        if (e.id == id) return e.run;
    return nullptr;
}

}  // namespace

bool power_off_confirm(App& app) {
    if (show_notice2(app, kQuestion, msg(app, 107), msg(app, 108)) == 1) {
        pop_screen(app);
        return false;
    }
    send_outmes(app, 3, -1);
    send_outmes(app, 9, -1);
    if (show_notice2(app, kQuestion, msg(app, 109), msg(app, 110)) == 1) send_command(app, "$PKVR,PWOFF");
    return true;
}

void run_dispatcher(App& app) {
    for (;;) {
        const ScreenId top = top_screen(app);
        if (top == Screen::QuitProgram) return;
        if (top == Screen::PowerOffConfirm) {
            if (power_off_confirm(app)) return;
            continue;
        }
        const ScreenFunction run = find_screen(app, top);
        if (run == nullptr) {
            pop_screen(app);   // a number no screen answers to: show what is below
            continue;
        }
        run(app);
    }
}

}  // namespace quendal
