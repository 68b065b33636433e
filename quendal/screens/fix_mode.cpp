// The fix-mode screen.
#include "quendal/screens/fix_mode.h"

#include <array>

#include "quendal/core/message_numbers.h"
#include "quendal/receiver/commands.h"
#include "quendal/screens/receiver_screens.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/choice_list.h"
#include "quendal/ui/forms.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

// Asks the receiver for its fix mode, shows it as a two-way choice and sends a FIXMOD command for
// each change and each Enter. Both paths end in send_fix_mode, which adds the station number held
// in the receiver state. The query has to succeed before the form is drawn, because the starting
// choice is read from that state; a failure leaves the screen.
int mode_of_choice(int choice) { return choice == 0 ? kFixModeXtgps : kFixModeGps; }

}  // namespace

int send_fix_mode(ScreenContext& app, int mode) {
    // With no receiver, station 0 goes into the command.
    const std::int16_t station = app.receiver ? app.receiver->state().dgps_station.number : 0;
    open_wait_notice(app, msg(app, message::kWait));
    const int code = screen_send(app, command_text(cmd::kFixmodSet, mode, station));
    close_wait_notice(app);
    if (code != 0) show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
    return code;
}

int fix_mode_changed(ScreenContext& app, int choice) {
    if (choice != 0 && choice != 1) return 0;
    const int mode = mode_of_choice(choice);
    // station_changed reads this stored mode when it builds its own FIXMOD command.
    if (app.receiver) app.receiver->state().fix_mode = static_cast<std::int16_t>(mode);
    return send_fix_mode(app, mode) == 0 ? 1 : 0;
}

void fix_mode_screen(ScreenContext& app) {
    clear_work_area(app);
    draw_title(app, msg(app, message::kFixModeTitle));

    ChoiceList list;
    add_list_item(list, "XTGPS");
    add_list_item(list, "GPS");
    ChoiceFieldRecord field;
    copy_field_text(field.label, msg(app, message::kFixModeLabel));
    field.list = &list;
    // Once a FIXMOD command has failed during this visit, Enter only shows the notice again.
    bool failed = false;
    std::array<FormEntry, 1> form{form_entry(field, 1, true, [&failed, &app](UiContext&, const FieldValue& v) {
        const int sent = fix_mode_changed(app, v.integer);
        // fix_mode_changed also returns 0 for a choice outside 0 and 1, where nothing was sent;
        // the range test keeps that from counting as a failed command.
        if (!sent && (v.integer == 0 || v.integer == 1)) failed = true;
        return sent;
    })};

    open_wait_notice(app, msg(app, message::kWait));
    const int code = screen_exchange(app, cmd::kFixmod, "FIXMOD");
    close_wait_notice(app);
    if (code != 0) {
        show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
        pop_screen(app);
        return;
    }
    // Any mode other than 3 is shown as XTGPS.
    field.index = app.receiver->state().fix_mode == kFixModeGps ? 1 : 0;
    draw_form(app, form);
    std::int16_t selected = 0;
    highlight_field(app, selected, form);

    FormKeys keys;
    // Enter calls send_fix_mode directly, so it repeats the shown choice without writing the
    // stored mode.
    keys.on_enter = [&] {
        if (failed) {
            show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
        } else if (send_fix_mode(app, mode_of_choice(field.index)) != 0) {
            failed = true;
        }
    };
    run_form(app, form, selected, keys);
}

}  // namespace quendal
