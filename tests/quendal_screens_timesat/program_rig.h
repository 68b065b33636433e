// Whole-program runs for the satellite and date-time screens: the setup tests' run against the
// simulated receiver, with stand-ins for the tracking, ZDA and SVDSEL handlers while the real
// ones do not decode yet (each real handler is tried on a sample first, so it takes over by
// itself once it lands).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "quendal/screens/date_time.h"
#include "quendal/screens/channel_bars.h"
#include "quendal/screens/satellite_list.h"
#include "tests/quendal_setup/setup_rig.h"

namespace timesat_program_test {

namespace stand_in {

using quendal::Receiver;

inline std::int16_t channel(Receiver& rx) {
    quendal::ChannelRecord r;
    rx.field_get(0, r.channel);
    rx.field_get(1, r.satellite);
    rx.field_get(2, r.elevation);
    rx.field_get(3, r.azimuth);
    rx.field_get(4, r.rising);
    rx.field_get(5, r.state);
    rx.field_get(6, r.level);
    if (r.channel < 1 || r.channel > 16) return 0;
    const int top = rx.hooks().top_screen();
    if (top == quendal::Screen::SatelliteList) rx.hooks().show_channel_row(r);
    if (top == quendal::Screen::ChannelBars) rx.hooks().show_channel_bar(r);
    return 0;
}
inline std::int16_t zda(Receiver& rx) {
    auto& s = rx.state();
    rx.field_get(0, s.utc_value);
    rx.field_get(1, s.zda_day);
    rx.field_get(2, s.zda_month);
    rx.field_get(3, s.zda_year);
    rx.field_get(4, s.zone_hours);
    rx.field_get(5, s.zone_minutes);
    if (rx.hooks().top_screen() == quendal::Screen::DateTime) rx.hooks().show_zone_date_time();
    return 0;
}
inline std::int16_t svdsel(Receiver& rx) {
    for (int i = 0; i < 8; ++i) {
        auto& slot = rx.state().svdsel_list[static_cast<std::size_t>(i)];
        slot = 0;
        rx.field_get(i + 1, slot);
    }
    return 0;
}

// True when the real handler decodes the sample.
inline bool real_decodes(std::string_view sentence, const std::function<bool(Receiver&)>& decoded) {
    pc::Machine scratch;
    Receiver rx(scratch, 1);
    rx.dispatch_sentence(sentence);
    return decoded(rx);
}

}  // namespace stand_in

// The setup tests' routes with these three stand-ins added where needed.
inline std::vector<quendal::SentenceRoute> routes_for_screens() {
    using K = quendal::SentenceKind;
    auto routes = quendal_setup_test::routes_with_stand_ins();
    const bool zda_real = stand_in::real_decodes("$GPZDA,101010.00,09,10,2000,5,45",
                                                 [](quendal::Receiver& r) { return r.state().zone_minutes == 45; });
    const bool svdsel_real = stand_in::real_decodes("$PKVR,SVDSEL,2,5,31",
                                                    [](quendal::Receiver& r) { return r.state().svdsel_list[1] == 31; });
    // The tracking handler stores nothing: it is taken as landed together with the ZDA handler.
    for (auto& r : routes) {
        if (r.kind == K::kZda && !zda_real) r.handler = stand_in::zda;
        if (r.kind == K::kChannel && !zda_real) r.handler = stand_in::channel;
        if (r.kind == K::kSvdsel && !svdsel_real) r.handler = stand_in::svdsel;
    }
    return routes;
}

class ScreensRun : public quendal_setup_test::SetupRun {
public:
    using SetupRun::SetupRun;
    // Runs with the screens' routes in place; `after` runs once start-up steps are done.
    int run_screens(std::function<void(quendal::App&)> after = {}) {
        quendal::RunHooks hooks;
        hooks.after_startup = [this, after](quendal::App& a) {
            my_routes = routes_for_screens();
            a.receiver->set_routes(my_routes);
            if (after) after(a);
        };
        return run(hooks);   // the setup run puts its routes in first; ours replace them
    }
    std::vector<std::string> received(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& r : sim->received())
            if (r.body.rfind(prefix, 0) == 0) out.push_back(r.body);
        return out;
    }
    std::vector<quendal::SentenceRoute> my_routes;
};

}  // namespace timesat_program_test
