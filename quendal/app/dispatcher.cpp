// The screen dispatcher and the power-off confirmation.
#include "quendal/app/dispatcher.h"

#include "quendal/app/app.h"
#include "quendal/core/message_numbers.h"
#include "quendal/core/receiver_commands.h"
#include "quendal/receiver/commands.h"
#include "quendal/ui/message_box.h"

namespace quendal {

// Runs the screen whose number is on top of the stack. The loop reads the top afresh on each pass,
// so a screen decides what comes next by changing the stack before it returns. The lookup tries
// the run's hooks before the built-in table, so a hook entry with the same id wins.
const ScreenEntry* find_screen(const App& app, ScreenId id) {
    for (const ScreenEntry& e : app.hooks.screens)
        if (e.id == id) return &e;
    for (const ScreenEntry& e : screen_table())
        if (e.id == id) return &e;
    return nullptr;
}

bool power_off_confirm(App& app) {
    // Result 1 withdraws the request: the pop uncovers the screen below, and false keeps the
    // dispatcher looping.
    if (show_notice2(app, kQuestion, msg(app, message::kPowerOff1), msg(app, message::kPowerOff2)) == 1) {
        pop_screen(app);
        return false;
    }
    send_command(app, command_text(cmd::kOutmes, 3, -1));
    send_command(app, command_text(cmd::kOutmes, 9, -1));
    if (show_notice2(app, kQuestion, msg(app, message::kReceiverOff1), msg(app, message::kReceiverOff2)) == 1)
        send_command(app, cmd::kPwoff);
    return true;
}

void run_dispatcher(App& app) {
    for (;;) {
        const ScreenId top = top_screen(app);
        // An emptied stack reads as QuitProgram too, so popping unknown numbers cannot go on
        // forever.
        if (top == Screen::QuitProgram) return;
        if (top == Screen::PowerOffConfirm) {
            if (power_off_confirm(app)) return;
            continue;
        }
        const ScreenEntry* entry = find_screen(app, top);
        if (entry == nullptr) {
            pop_screen(app);  // a number no screen answers to: show what is below
            continue;
        }
        entry->run(app);
    }
}

}  // namespace quendal
