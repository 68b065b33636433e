// Stand-ins for the receiver start-up and the home screen, so the core's own behaviour (the
// dispatcher, power-off, shut-down) is tested without a receiver on the cable.
#pragma once
#include "quendal/app/app.h"
#include "quendal/ui/key_readers.h"

namespace quendal_test {

// Start-up: its title and the program's name, then over to the screen below.
inline void stand_in_startup(quendal::ScreenContext& app) {
    quendal::clear_work_area(app);
    quendal::draw_title(app, quendal::msg(app, 13));
    quendal::draw_text(app, 0, 48, "QUENDAL2");
    quendal::pop_screen(app);
}

// Home: its title; F4 asks to power off, Esc leaves.
inline void stand_in_home(quendal::ScreenContext& app) {
    quendal::clear_work_area(app);
    quendal::draw_title(app, quendal::msg(app, 33));
    for (;;) {
        const quendal::KeyCode key = quendal::wait_key(app);
        if (key == quendal::KeyF4) {
            quendal::push_screen(app, quendal::Screen::PowerOffConfirm);
            return;
        }
        if (key == quendal::KeyEsc) {
            quendal::pop_screen(app);
            return;
        }
    }
}

inline quendal::RunHooks stand_in_hooks() {
    quendal::RunHooks hooks;
    hooks.screens = {{quendal::Screen::Startup, stand_in_startup}, {quendal::Screen::Home, stand_in_home}};
    return hooks;
}

}  // namespace quendal_test
