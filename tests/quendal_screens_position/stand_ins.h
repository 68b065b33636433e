// Until the link's sentence handlers decode everything these screens live on, the tests use
// stand-ins written to the same rules. Each real handler is tried first on a sample sentence
// and stood in for only while it leaves the receiver state untouched, so the real handlers
// take over by themselves as they land. Start-up's own stand-ins come from its tests.
#pragma once
#include <functional>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "quendal/receiver/dispatcher.h"
#include "quendal/receiver/receiver.h"
#include "tests/quendal_setup/stand_in_handlers.h"

namespace qpos_test {

namespace stand_in {

using quendal::Receiver;

// Fields 3 and 4 both offer a satellite count. Field 4 is taken only when it and field 2 are both
// non-zero: "12.4,1,1,8,6" gives 6, while "12.4,1,4,8,0" falls back to 8.
inline std::int16_t status(Receiver& rx) {
    auto& s = rx.state();
    std::int16_t a = 0, b = 0;
    rx.field_get(0, s.status_voltage);
    rx.field_get(1, s.status_flag_a);
    rx.field_get(2, s.status_flag_b);
    rx.field_get(3, a);
    rx.field_get(4, b);
    s.last_status_ms = rx.machine().elapsed_ms();
    s.status_alarm = 0;
    s.status_choice = s.status_flag_b != 0 && b != 0 ? b : a;
    // The supply goes out in whole tenths with the rest cut off, so 12.5 is passed as 125.
    rx.hooks().show_satellites_and_supply(s.status_choice, static_cast<int>(s.status_voltage * 10.0));
    // The mode letter gets field 4 itself, not the chosen count, so it still sees 0 after a
    // fallback to field 3.
    if (s.radio_type == 1 || s.radio_type == 2) rx.hooks().show_mode_letter(s.status_flag_a, s.status_flag_b, b);
    if (rx.hooks().top_screen() == quendal::Screen::Position) rx.hooks().update_position_status();
    return 0;
}
inline std::int16_t radio(Receiver& rx) {
    auto& s = rx.state();
    // Defaults go in before the fields are read. Age 10 is already past the limit of 8, so a
    // sentence that leaves it untouched counts as no reception.
    s.radio_level = -118;
    s.radio_real = 0.0;
    s.radio_age = 10;
    rx.field_get(0, s.radio_level);
    rx.field_get(1, s.radio_real);
    rx.field_get(2, s.radio_age);
    // Both limits must hold: level -100 at age 8 is accepted, at age 9 it is not. A rejected level
    // becomes -119, one below the lowest accepted, but the age is kept.
    if (s.radio_age <= 8 && s.radio_level >= -118) {
        s.radio_ok = 1;
    } else {
        s.radio_ok = 0;
        s.radio_level = -119;
        s.radio_real = 0.0;
    }
    if (rx.hooks().top_screen() == quendal::Screen::Differential) rx.hooks().show_radio_status();
    rx.hooks().show_radio_level(s.radio_ok, s.radio_level);
    return 0;
}
inline std::int16_t position(Receiver& rx) {
    auto& v = rx.state().lg_values;
    rx.field_get(0, v[0]);
    rx.field_get(1, v[1]);
    rx.field_get(2, v[2]);
    // Fields 3 and 4 are stored crosswise: "4.0,5.0" puts 4.0 in v[4] and 5.0 in v[3], which is
    // what the probe for this sentence checks.
    rx.field_get(3, v[4]);
    rx.field_get(4, v[3]);
    rx.field_get(5, v[5]);
    if (rx.hooks().top_screen() == quendal::Screen::Position) rx.hooks().show_position_fix(v);
    return 0;
}
inline std::int16_t station_position(Receiver& rx) {
    auto& s = rx.state();
    for (int i = 0; i < 4; ++i) rx.field_get(i, s.sa_values[static_cast<std::size_t>(i)]);
    rx.field_get(4, s.sa_count);
    if (rx.hooks().top_screen() == quendal::Screen::StationPosition) rx.hooks().show_station_position();
    return 0;
}
inline std::int16_t coordinate_type(Receiver& rx) {
    // The type is the second field; the first is not read.
    rx.field_get(1, rx.state().ty_value);
    return 0;
}
inline std::int16_t fixmod(Receiver& rx) {
    rx.field_get(0, rx.state().fix_mode);
    return 0;
}

// One trial per sentence kind. The decoded test must be false on a fresh receiver, otherwise a
// handler that does nothing would pass for a working one.
struct Probe {
    quendal::SentenceKind kind;
    std::string_view sentence;
    std::function<bool(Receiver&)> decoded;
    quendal::SentenceHandler stand_in;
};

inline const std::vector<Probe>& probes() {
    using K = quendal::SentenceKind;
    // The samples tell a full decode from a partial one: 6 differs from the 8 beside it, and the
    // radio's age 9 forces the level from -100 to -119.
    static const std::vector<Probe> p = {
        {K::kStatus, "$PKVR,UBS,12.5,1,1,8,6", [](Receiver& r) { return r.state().status_choice == 6 && r.state().status_flag_b == 1; }, status},
        {K::kRadio, "$PKVR,UHF,-100,11.5,9", [](Receiver& r) { return r.state().radio_level == -119 && r.state().radio_age == 9; }, radio},
        {K::kPosition, "$PKVR,LGP,0.1,0.2,3.0,4.0,5.0,6.0", [](Receiver& r) { return r.state().lg_values[3] == 5.0; }, position},
        {K::kStationPosition, "$PKVR,SPA,0.1,0.2,3.0,4.0,5", [](Receiver& r) { return r.state().sa_count == 5; }, station_position},
        {K::kCoordinateType, "$PKVR,TYP,0,5", [](Receiver& r) { return r.state().ty_value == 5; }, coordinate_type},
        {K::kFixmod, "$PKVR,FIXMOD,6,1,4", [](Receiver& r) { return r.state().fix_mode == 6; }, fixmod},
    };
    return p;
}

}  // namespace stand_in

// Start-up's routes with stand-ins, and ours wherever the real handler does not decode yet.
inline std::vector<quendal::SentenceRoute> routes_with_stand_ins() {
    std::vector<quendal::SentenceRoute> routes = quendal_setup_test::routes_with_stand_ins();
    for (const auto& probe : stand_in::probes()) {
        // A new machine and receiver for each probe keep one sample's state from satisfying the
        // next probe's test.
        pc::Machine scratch;
        quendal::Receiver rx(scratch, 1);
        rx.dispatch_sentence(probe.sentence);
        if (probe.decoded(rx)) continue;
        for (auto& r : routes)
            if (r.kind == probe.kind) r.handler = probe.stand_in;
    }
    return routes;
}

}  // namespace qpos_test
