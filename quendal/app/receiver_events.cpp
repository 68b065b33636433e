#include "quendal/app/receiver_events.h"

#include "quendal/app/app.h"
#include "quendal/app/dispatcher.h"
#include "quendal/core/message_numbers.h"
#include "quendal/ui/message_box.h"
#include "quendal/ui/status_column.h"

namespace quendal {

void update_front_screen(App& app, SentenceKind kind) {
    const ScreenEntry* entry = find_screen(app, top_screen(app));
    if (entry == nullptr) return;
    for (const SentenceUpdater& u : entry->updaters)
        if (u.kind == kind) u.update(app);
}

void ReceiverEvents::decoded(SentenceKind kind) {
    const ReceiverState& st = app_.receiver->state();
    // The status column hears of a status sentence before the screen in front does, and of a
    // radio sentence after it. The mode letter takes the sentence's own count even when the
    // supply alarm's box let later sentences in.
    if (kind == SentenceKind::kStatus) {
        const int differential_satellites = st.status_differential_satellites;
        show_satellites_and_supply(app_, st.status_choice, st.supply_tenths);
        if (is_rover(st)) show_mode_letter(app_, st.status_fix_valid, st.status_position_type, differential_satellites);
    }
    update_front_screen(app_, kind);
    if (kind == SentenceKind::kRadio) show_radio_level(app_, st.radio_ok, st.radio_level);
}

void ReceiverEvents::notice(LinkNotice what) {
    if (info_open_) return;
    info_open_ = true;
    switch (what) {
    case LinkNotice::kDateNotSet:
        show_notice2(app_, kNoticeInformation, msg(app_, message::kDateNotSet1), msg(app_, message::kDateNotSet2));
        break;
    case LinkNotice::kTimeNotSet:
        show_notice2(app_, kNoticeInformation, msg(app_, message::kTimeNotSet1), msg(app_, message::kTimeNotSet2));
        break;
    case LinkNotice::kCommandNotSent: show_notice(app_, kNoticeInformation, msg(app_, message::kCommandFailed)); break;
    }
    info_open_ = false;
}

}  // namespace quendal
