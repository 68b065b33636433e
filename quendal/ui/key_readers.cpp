// The key readers and the common keys.
#include "quendal/ui/key_readers.h"

#include <algorithm>

#include "quendal/core/message_numbers.h"
#include "quendal/ui/key_help.h"
#include "quendal/ui/melody.h"
#include "quendal/ui/message_box.h"
#include "quendal/ui/status_column.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

namespace {

constexpr int kMelodySilence = 5;

enum class ReaderKind { Plain, Timed, Timer };

// A key waiting at the keyboard, as a key code; 0 when none.
KeyCode keyboard_check(UiContext& app) {
    pc::Keyboard& keyboard = app.machine.keyboard();
    if (!keyboard.key_waiting()) return 0;
    const pc::KeyPress key = keyboard.read_key();
    if (key.ascii == 0) return static_cast<KeyCode>(500 + key.scan);
    return static_cast<KeyCode>(key.ascii);
}

// On the host clock, tells the machine when this wait has to look again, so the idle host
// sleeps through the ticks that change nothing: the end of a timed read, the silence
// watchdog's moment and the next software timer. Bytes still waiting in the link's ring
// are taken without a sleep. Makes no platform call, so it changes no order of events.
void promise_next_look(UiContext& app, ReaderKind kind, std::int64_t start_ms) {
    pc::Machine& m = app.machine;
    if (m.clock().is_virtual()) return;
    if (app.receiver && app.receiver->link().count() != 0) {
        m.wake_by(m.now());  // the next line is already in: look at once
        return;
    }
    std::int64_t by_ms = std::int64_t{m.now() / pc::kMicrosPerMs} + 60 * 1000;
    if (kind == ReaderKind::Timed) by_ms = std::min(by_ms, start_ms + kTimedReadMs + 1);
    if (app.receiver) {
        const ReceiverState& state = app.receiver->state();
        if (state.watchdog_on == 1 && state.status_alarm == 0)
            by_ms = std::min(by_ms, std::int64_t{state.last_status_ms} + kSilenceMs + 1);
    }
    pc::Micros by = by_ms * pc::kMicrosPerMs;
    for (const SoftTimer& t : app.timers.table)
        if (t.in_use && t.remaining > 0) by = std::min(by, m.tick_after(t.remaining));
    m.wake_by(by);
}

KeyCode read_key(UiContext& app, ReaderKind kind) {
    if (app.ui.pending_key != 0) {
        const KeyCode key = app.ui.pending_key;
        app.ui.pending_key = 0;
        return key;
    }
    const pc::Keyboard::KeyWait waiting(app.machine.keyboard());
    const std::int64_t start = app.machine.elapsed_ms();
    for (;;) {
        service_receiver_link(app);
        if (const KeyCode key = keyboard_check(app); key != 0) return key;
        if (kind == ReaderKind::Timed && std::int64_t{app.machine.elapsed_ms()} - start > kTimedReadMs) return 0;
        if (kind == ReaderKind::Timer)
            if (const std::int16_t id = poll_timers(app); id != 0) return id;
        promise_next_look(app, kind, start);
        app.machine.idle();
    }
}

}  // namespace

void check_receiver_silence(UiContext& app) {
    if (!app.receiver) return;
    ReceiverState& state = app.receiver->state();
    if (state.watchdog_on != 1 || state.status_alarm != 0) return;
    if (std::int64_t{app.machine.elapsed_ms()} - state.last_status_ms <= kSilenceMs) return;
    play_melody(app, kMelodySilence);
    state.status_alarm = 1;
    show_satellites_and_supply(app, 0, 0);
    if (is_rover(state)) show_mode_letter(app, 0, 0, 0);
    else show_status_number(app, 0);
    show_radio_level(app, 0, -118);
    show_notice2(app, kNoticeWarning, msg(app, message::kSilence1), msg(app, message::kSilence2));
}

void service_receiver_link(UiContext& app) {
    if (app.receiver) app.receiver->receiver_poll();
    check_receiver_silence(app);
}

KeyCode wait_key(UiContext& app) { return read_key(app, ReaderKind::Plain); }
KeyCode wait_key_timed(UiContext& app) { return read_key(app, ReaderKind::Timed); }
KeyCode wait_key_or_timer(UiContext& app) { return read_key(app, ReaderKind::Timer); }

int handle_common_key(UiContext& app, KeyCode key) {
    switch (key) {
    case KeyEsc: pop_screen(app); return 1;
    case KeyF1: show_key_help(app); return 0;
    case KeyF2: {
        if (!app.receiver || !is_rover(app.receiver->state())) return 0;
        push_screen(app, Screen::Position);
        return 1;
    }
    case KeyF4: push_screen(app, Screen::PowerOffConfirm); return 1;
    default: return 0;
    }
}

}  // namespace quendal
