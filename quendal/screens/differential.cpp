// The differential screen.
#include "quendal/screens/differential.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "quendal/core/message_numbers.h"
#include "quendal/receiver/commands.h"
#include "quendal/receiver/parse_area.h"
#include "quendal/screens/fix_mode.h"
#include "quendal/screens/receiver_screens.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/choice_list.h"
#include "quendal/ui/forms.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

// The radio level is shown above the lowest level the receiver reports.
constexpr int kRadioLevelOffset = 118;

// The reference points into the live receiver state, so what a validator writes here is what
// send_station_setup transmits. app.receiver is dereferenced without a test; each caller tests it
// first.
StationRecord& station(ScreenContext& app) { return app.receiver->state().dgps_station; }

}  // namespace

// Every value sent comes from the stored station record, not from arguments, so a validator writes
// the record before it calls this. With no receiver it returns before any notice is opened.
std::int16_t send_station_setup(ScreenContext& app) {
    if (!app.receiver) return kNotSent;
    const StationRecord& st = station(app);
    open_wait_notice(app, msg(app, message::kWait));
    std::int16_t code = static_cast<std::int16_t>(screen_send(app, cmd::kDgpsModeOff));
    // code carries the first failure down the sequence: each later command goes out only while it
    // is still 0, so a failed mode-off leaves the station record unsent.
    if (code == 0)
        code =
            static_cast<std::int16_t>(screen_send(app, command_text(cmd::kDgpsStationSet, st.number, st.frequency,
                                                                    st.rate, std::string(text_of(st.text)).c_str())));
    if (code == 0)
        code = static_cast<std::int16_t>(screen_send(app, command_text(cmd::kDgpsModeStation, st.number, st.number)));
    // Closed on success and failure alike, and before the failure notice is shown.
    close_wait_notice(app);
    if (code != 0) show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
    return code;
}

int station_changed(ScreenContext& app, int n) {
    if (!app.receiver) return 0;
    // Both limits are accepted: 0 and 99 pass, while -1 and 100 bring up the notice with the two
    // limits and return before any state has changed.
    if (n < kStationLowest || n > kStationHighest) {
        char highest[40], lowest[40];
        std::snprintf(highest, sizeof highest, "%s %2d", msg(app, message::kStationHighest), kStationHighest);
        std::snprintf(lowest, sizeof lowest, "%s %2d", msg(app, message::kStationLowest), kStationLowest);
        show_notice3(app, kNoticeWarning, msg(app, message::kStationRefused), highest, lowest);
        return 0;
    }
    ReceiverState& s = app.receiver->state();
    // Only a new number sends the fix mode; entering the same number again goes straight to the
    // station setup. Plain GPS (3) is first turned into XTGPS (6) in the stored state, so the
    // command carries 6; other modes go out as they are.
    if (n != s.dgps_station.number) {
        if (s.fix_mode == kFixModeGps) s.fix_mode = kFixModeXtgps;
        screen_send(app, command_text(cmd::kFixmodSet, s.fix_mode, n));  // the sequence follows whatever it gives
    }
    // Stored after the comparison above, which needs the old number, and before
    // send_station_setup, which reads the new one from the record.
    s.dgps_station.number = static_cast<std::int16_t>(n);
    return send_station_setup(app) == 0 ? 1 : 0;
}

int frequency_changed(ScreenContext& app, double megahertz) {
    if (!app.receiver) return 0;
    const double f = megahertz * 1000000.0;
    // The range test is written negated so that a NaN, for which every comparison is false, is
    // refused too. The step counts from zero: 433.5 MHz is 433500000 Hz, remainder 0, accepted;
    // 433.51 MHz leaves 10000 Hz and is refused.
    if (!(f >= kFrequencyLowestHz && f <= kFrequencyHighestHz) || std::fmod(f, kFrequencyStepHz) > 0.00001) {
        char highest[40], lowest[40], step[40];
        std::snprintf(highest, sizeof highest, "%s %.4fMHz", msg(app, message::kFrequencyMax),
                      kFrequencyHighestHz / 1e6);
        std::snprintf(lowest, sizeof lowest, "%s %.4fMHz", msg(app, message::kFrequencyMin), kFrequencyLowestHz / 1e6);
        std::snprintf(step, sizeof step, "%s %.1fKHz", msg(app, message::kFrequencyStep), kFrequencyStepHz / 1000.0);
        show_notice4(app, kNoticeWarning, msg(app, message::kFrequencyRefused), highest, lowest, step);
        return 0;
    }
    // The record holds hertz; only the form field works in megahertz.
    station(app).frequency = f;
    return send_station_setup(app) == 0 ? 1 : 0;
}

int rate_changed(ScreenContext& app, int choice) {
    if (!app.receiver || (choice != 0 && choice != 1)) return 0;
    StationRecord& st = station(app);
    // Choice 0 stores 1200 with "DN", choice 1 stores 4800 with "GN". The numbers follow the order
    // in which differential_screen adds the rates to its list, so the two must change together.
    st.rate = choice == 0 ? 1200 : 4800;
    copy_text(st.text, choice == 0 ? "DN" : "GN");
    return send_station_setup(app) == 0 ? 1 : 0;
}

void differential_screen(ScreenContext& app) {
    if (!app.receiver) {
        pop_screen(app);
        return;
    }
    // The fields open with what the receiver state already holds; no query is sent on entry.
    const StationRecord& st = station(app);
    IntFieldRecord number;
    copy_field_text(number.label, msg(app, message::kStation));
    number.value = st.number;
    copy_field_text(number.format, "%d");
    number.unit = kUnitNone;
    RealFieldRecord frequency;
    copy_field_text(frequency.label, msg(app, message::kFrequency));
    frequency.value = st.frequency * 0.000001;
    copy_field_text(frequency.format, "%.4f");
    frequency.unit = kUnitMegahertz;
    ChoiceList rates;
    add_list_item(rates, "1200");
    add_list_item(rates, "4800");
    ChoiceFieldRecord rate;
    copy_field_text(rate.label, msg(app, message::kRate));
    // The field keeps a pointer to the list, so rates must live until run_form returns.
    rate.list = &rates;
    // Any stored rate other than 4800 is shown as 1200.
    rate.index = st.rate == 4800 ? 1 : 0;

    std::array<FormEntry, 3> form{
        form_entry(FieldKind::UnsignedIntField, number, 1, true,
                   [&app](UiContext&, const FieldValue& v) { return station_changed(app, v.integer); }),
        form_entry(frequency, 2, true,
                   [&app](UiContext&, const FieldValue& v) { return frequency_changed(app, v.real); }),
        form_entry(rate, 3, true, [&app](UiContext&, const FieldValue& v) { return rate_changed(app, v.integer); }),
    };

    clear_work_area(app);
    draw_title(app, msg(app, message::kDifferentialTitle));
    // Only the labels of these three rows are drawn here. show_radio_status fills in the values at
    // the same heights, 40, 48 and 56.
    draw_text(app, 0, 40, msg(app, message::kRadioSupply));
    draw_text(app, 0, 48, msg(app, message::kRadioLevel));
    draw_text(app, 0, 56, msg(app, message::kCorrectionAge));
    draw_form(app, form);
    // Counted from 0, so the frequency field is highlighted first.
    std::int16_t selected = 1;
    highlight_field(app, selected, form);

    run_form(app, form, selected);
}

// Called by the radio-status handler while Differential is in front.
void show_radio_status(ScreenContext& app) {
    if (!app.receiver) return;
    const ReceiverState& s = app.receiver->state();
    char voltage[32], level[32], age[32];
    if (s.radio_ok == 1) {
        // A voltage of zero or less shows dashes, while level and age on the rows below still show
        // their numbers.
        if (s.radio_real > 0.0) std::snprintf(voltage, sizeof voltage, "%.1fV", s.radio_real);
        else std::snprintf(voltage, sizeof voltage, "--.-V");
        // A reported -100 is shown as 18dB, and -118 as 0dB.
        std::snprintf(level, sizeof level, "%3ddB", s.radio_level + kRadioLevelOffset);
        std::snprintf(age, sizeof age, "%3ds", s.radio_age);
    } else {
        std::snprintf(voltage, sizeof voltage, "--.-V");
        std::snprintf(level, sizeof level, "---dB");
        std::snprintf(age, sizeof age, "--s");
    }
    draw_value_right(app, 40, voltage, value_column(msg(app, message::kRadioSupply)));
    draw_value_right(app, 48, level, value_column(msg(app, message::kRadioLevel)));
    draw_value_right(app, 56, age, value_column(msg(app, message::kCorrectionAge)));
}

}  // namespace quendal
