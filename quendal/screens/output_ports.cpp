// The output-ports screen.
#include "quendal/screens/output_ports.h"

#include <array>
#include <cmath>

#include "quendal/core/message_numbers.h"
#include "quendal/receiver/commands.h"
#include "quendal/screens/receiver_screens.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/choice_list.h"
#include "quendal/ui/forms.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

// The longest period the receiver's field holds, in tenths of a second.
constexpr double kPeriodHighestTenths = 32767.0;
// Typed decimals are not exact in binary (2.3 x 10 is 22.99...): a hair is added before the
// truncation so that a period typed in tenths is sent as typed.
constexpr double kTenthsEpsilon = 1e-9;

OutputPortsState& ports(ScreenContext& app) { return app.output_ports; }

// Pointers to the members that belong to one port, so that the same functions serve A and B;
// st.*p.period is port_a_period or port_b_period, depending on p.
struct PortSettings {
    std::int16_t OutputPortsState::*state;
    std::int16_t OutputPortsState::*period;
};
constexpr PortSettings kPortA{&OutputPortsState::port_a_state, &OutputPortsState::port_a_period};
constexpr PortSettings kPortB{&OutputPortsState::port_b_state, &OutputPortsState::port_b_period};

int state_changed(ScreenContext& app, int port, const PortSettings& p, int choice) {
    if (choice != 0 && choice != 1) return 0;
    OutputPortsState& st = ports(app);
    // The command carries the state and the period together, so the stored period goes out with
    // the new state. The state is stored only after the send has succeeded, so a failure leaves
    // the old one in place.
    if (send_port_output(app, port, choice, st.*p.period) != 0) return 0;
    st.*p.state = static_cast<std::int16_t>(choice);
    return 1;
}

int period_changed(ScreenContext& app, int port, const PortSettings& p, double seconds) {
    // The negated comparison refuses NaN as well as zero and negative periods.
    if (!(seconds > 0.0)) return 0;
    const double tenths = std::trunc(seconds * 10.0 + kTenthsEpsilon);
    // This check must come before the cast, because converting a double outside the range of
    // int16_t is undefined. A typed 3276.7 s gives 32767 and passes; 3276.8 s gives 32768 and is
    // refused.
    if (tenths > kPeriodHighestTenths) return 0;
    OutputPortsState& st = ports(app);
    const auto t = static_cast<std::int16_t>(tenths);
    if (send_port_output(app, port, st.*p.state, t) != 0) return 0;
    st.*p.period = t;
    return 1;
}

// Takes a port's settings from the OUTMES reply when it is the reply for that port;
// otherwise the port counts as off with a period of one second.
void take_reply(ScreenContext& app, int number, char letter, const PortSettings& p) {
    const OutmesReply& r = app.receiver->state().outmes_reply;
    OutputPortsState& st = ports(app);
    if (r.port == letter && r.number == number) {
        // The stored state doubles as the index into the OFF/ON list, so whatever the reply holds
        // is reduced to 0 or 1.
        st.*p.state = r.output_on == 1 ? 1 : 0;
        st.*p.period = r.period_tenths;
    } else {
        st.*p.state = 0;
        st.*p.period = 10;
    }
}

// A period field shows what the receiver was sent: a typed 2.35 s goes out as 23 tenths, so the
// field then reads 2.3 s. Redraws the field (and its highlight) when the two differ.
void show_sent_period(ScreenContext& app, const FormEntry& entry, std::int16_t tenths, bool selected) {
    auto* r = entry_record<RealFieldRecord>(entry);
    const double sent = tenths * 0.1;
    // The exact comparison of doubles is stable here: once the field has been set from tenths *
    // 0.1, the next call computes the same product and returns without drawing.
    if (!r || r->value == sent) return;
    r->value = sent;
    display_field(app, entry);
    // The span holds this one entry only, so its index is 0 whatever its place in the whole form.
    if (selected) highlight_field(app, 0, std::span<const FormEntry>(&entry, 1));
}

void fail_and_leave(ScreenContext& app) {
    show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
    pop_screen(app);
}

}  // namespace

std::int16_t send_port_output(ScreenContext& app, int port, int on, int tenths) {
    return static_cast<std::int16_t>(
        screen_send(app, command_text(cmd::kOutmesPort, port, port == 1 ? 'A' : 'B', on == 1 ? 1 : -1, tenths)));
}

int port_a_state_changed(ScreenContext& app, int choice) { return state_changed(app, 1, kPortA, choice); }
int port_b_state_changed(ScreenContext& app, int choice) { return state_changed(app, 2, kPortB, choice); }
int port_a_period_changed(ScreenContext& app, double seconds) { return period_changed(app, 1, kPortA, seconds); }
int port_b_period_changed(ScreenContext& app, double seconds) { return period_changed(app, 2, kPortB, seconds); }

void output_ports_screen(ScreenContext& app) {
    if (!app.receiver) {
        pop_screen(app);
        return;
    }
    clear_work_area(app);
    open_wait_notice(app, msg(app, message::kWait));
    screen_send(app, cmd::kOutoff);
    int code = screen_exchange(app, cmd::kOutmesQuery1, "OUTMES");
    close_wait_notice(app);
    if (code != 0) {
        screen_send(app, cmd::kOuton);
        fail_and_leave(app);
        return;
    }
    take_reply(app, 1, 'A', kPortA);

    open_wait_notice(app, msg(app, message::kWait));
    code = screen_exchange(app, cmd::kOutmesQuery2, "OUTMES");
    screen_send(app, cmd::kOuton);
    close_wait_notice(app);
    if (code != 0) {
        fail_and_leave(app);
        return;
    }
    take_reply(app, 2, 'B', kPortB);

    const OutputPortsState& st = ports(app);
    ChoiceList states;
    set_list_title(states, "Port");
    add_list_item(states, "OFF");
    add_list_item(states, " ON");
    ChoiceFieldRecord a_state;
    copy_field_text(a_state.label, "Port A");
    a_state.list = &states;
    a_state.index = st.port_a_state;
    RealFieldRecord a_period;
    copy_field_text(a_period.label, msg(app, message::kPeriod));
    a_period.value = st.port_a_period * 0.1;
    copy_field_text(a_period.format, "%.1f");
    a_period.unit = kUnitSeconds;
    ChoiceFieldRecord b_state = a_state;
    copy_field_text(b_state.label, "Port B");
    b_state.index = st.port_b_state;
    RealFieldRecord b_period = a_period;
    b_period.value = st.port_b_period * 0.1;

    std::array<FormEntry, 4> form{
        form_entry(a_state, 2, true,
                   [&app](UiContext&, const FieldValue& v) { return port_a_state_changed(app, v.integer); }),
        form_entry(a_period, 3, true,
                   [&app](UiContext&, const FieldValue& v) { return port_a_period_changed(app, v.real); }),
        form_entry(b_state, 5, true,
                   [&app](UiContext&, const FieldValue& v) { return port_b_state_changed(app, v.integer); }),
        form_entry(b_period, 6, true,
                   [&app](UiContext&, const FieldValue& v) { return port_b_period_changed(app, v.real); }),
    };

    draw_title(app, msg(app, message::kOutputPortsTitle));
    draw_form(app, form);
    std::int16_t selected = 0;
    highlight_field(app, selected, form);

    // After each key, a period field shows what the receiver was sent.
    FormKeys keys;
    keys.after_key = [&] {
        show_sent_period(app, form[1], ports(app).port_a_period, selected == 1);
        show_sent_period(app, form[3], ports(app).port_b_period, selected == 3);
    };
    run_form(app, form, selected, keys);
}

}  // namespace quendal
