// Until the link's sentence handlers decode every reply, start-up tests use these stand-ins
// for the replies it waits for. Each real handler is tried first on a sample sentence; only a
// handler that leaves the receiver state untouched is stood in for, so the real handlers take
// over by themselves as they land.
#pragma once
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "quendal/receiver/dispatcher.h"
#include "quendal/receiver/parse_area.h"
#include "quendal/receiver/receiver.h"

namespace quendal_setup_test {

namespace stand_in {

using quendal::Receiver;

// Fields count from 0 after the sentence name: in "COMMNT,0,1,ABC" field 1 is 1 and field 2 is
// ABC. The old comment is wiped just when a new one comes, so a reply with another value in field
// 1 leaves it alone.
inline std::int16_t commnt(Receiver& rx) {
    std::int16_t has = 0;
    rx.field_get(1, has);
    if (has == 1) {
        rx.state().comment_text.fill('\0');
        rx.field_get(2, std::span<char>(rx.state().comment_text));
    }
    return 0;
}
// One handler for the replies that carry a single state letter; the template argument names the
// member to fill. 'N' is put in first, so it is what remains if field_get writes nothing.
template <char quendal::ReceiverState::*M> std::int16_t raw(Receiver& rx) {
    rx.state().*M = 'N';
    rx.field_get(1, rx.state().*M);
    return 0;
}
inline std::int16_t ident(Receiver& rx) {
    std::int16_t n = 0, k = 0;
    rx.field_get(0, n);
    rx.field_get(1, k);
    rx.reply().reply_count = n;
    auto& s = rx.state();
    // Item 1 starts a new list, so a repeated request replaces the old items instead of adding to
    // them.
    if (k == 1) {
        s.ident_count = 0;
        s.ident_entries = {};
    }
    // Refuses a thirteenth item before anything is written past the table. This return also skips
    // the end mark below.
    if (s.ident_count >= 12) return 100;
    auto& e = s.ident_entries[static_cast<std::size_t>(s.ident_count)];
    std::array<char, 152> t{};
    rx.field_get(2, std::span<char>(t));
    quendal::copy_text(e.name, quendal::text_of(t).substr(0, 4));
    // The buffer is used twice; clearing it keeps the end of a long name from showing behind a
    // shorter value.
    t.fill('\0');
    rx.field_get(3, std::span<char>(t));
    quendal::copy_text(e.value, quendal::text_of(t).substr(0, 12));
    ++s.ident_count;
    // n is the number of items and k the number of this one, so the reply is complete at k == n.
    // "IDENT,1,1,CM08,V3" is first and last at once: it clears the list, stores one item and ends
    // the reply.
    if (k == n) rx.reply().reply_done = 1;
    return 0;
}
inline std::int16_t option(Receiver& rx) {
    // A full reply is nine sentences, numbered 0 to 8. Number 0 clears the flags, 1 to 8 each set
    // their own flag unless the text in field 2 is "0", and 8 ends the reply. Numbers from 9 up
    // are refused, which keeps the index within bounds.
    rx.reply().reply_count = 9;
    std::int16_t n = 0;
    rx.field_get(0, n);
    if (n == 0) rx.state().option_present = {};
    if (n >= 9) return 100;
    if (n > 0) {
        std::array<char, 152> t{};
        rx.field_get(2, std::span<char>(t));
        if (quendal::text_of(t) != "0") rx.state().option_present[static_cast<std::size_t>(n)] = 1;
    }
    if (n == 8) rx.reply().reply_done = 1;
    return 0;
}
inline std::int16_t dgps_mode(Receiver& rx) {
    auto& m = rx.state().dgps_mode;
    // Starting from an empty record keeps stations of an earlier reply from staying when the
    // source is no longer 'R'. The word MODE is field 0 here, so in "DGPS,MODE,1,D,R,7,,,7" the
    // mode D is field 2 and the stations are fields 4 and 7.
    m = quendal::DgpsMode{};
    rx.field_get(2, m.mode);
    rx.field_get(3, m.source);
    if (m.source == 'R') {
        rx.field_get(4, m.station_a);
        rx.field_get(7, m.station_b);
    }
    return 0;
}
inline std::int16_t dgps_station(Receiver& rx) {
    auto& r = rx.state().dgps_station_reply;
    r = quendal::station_record_start();
    rx.field_get(1, r.number);
    rx.field_get(8, r.frequency);
    rx.field_get(12, r.rate);
    return 0;
}
inline std::int16_t prefll(Receiver& rx) {
    rx.state().ref_reply_height = 0.0;
    rx.field_get(5, rx.state().ref_reply_height);
    return 0;
}
inline std::int16_t status(Receiver& rx) {
    rx.field_get(0, rx.state().status_voltage);
    // The time of arrival is kept on the machine's clock, and a status that arrives clears the
    // alarm.
    rx.state().last_status_ms = rx.machine().elapsed_ms();
    rx.state().status_alarm = 0;
    return 0;
}
inline std::int16_t zda(Receiver& rx) {
    auto& s = rx.state();
    rx.field_get(1, s.zda_day);
    rx.field_get(2, s.zda_month);
    rx.field_get(3, s.zda_year);
    return 0;
}

// The sentences are dispatched in order to a new receiver, then decoded looks in its state for the
// values they carried. If they are not there, stand_in takes over that kind.
struct Probe {
    quendal::SentenceKind kind;
    std::vector<std::string_view> sentences;
    std::function<bool(Receiver&)> decoded;
    quendal::SentenceHandler stand_in;
};

inline const std::vector<Probe>& probes() {
    using K = quendal::SentenceKind;
    // Built once, on first use, and shared by both functions below. OPTION needs two sentences,
    // since 0 clears the flags and 8 sets one and ends the reply.
    static const std::vector<Probe> p = {
        {K::kCommnt, {"$PKVR,COMMNT,0,1,ABC"}, [](Receiver& r) { return quendal::text_of(r.state().comment_text) == "ABC"; }, commnt},
        {K::kPrange, {"$PKVR,PRANGE,1,A,5"}, [](Receiver& r) { return r.state().prange_state == 'A'; }, raw<&quendal::ReceiverState::prange_state>},
        {K::kGpsdat, {"$PKVR,GPSDAT,1,A,5,5,5,5"}, [](Receiver& r) { return r.state().gpsdat_state == 'A'; }, raw<&quendal::ReceiverState::gpsdat_state>},
        {K::kDgpdat, {"$PKVR,DGPDAT,1,A,5"}, [](Receiver& r) { return r.state().dgpdat_state == 'A'; }, raw<&quendal::ReceiverState::dgpdat_state>},
        {K::kIdent, {"$PKVR,IDENT,1,1,CM08,V3"}, [](Receiver& r) { return r.state().ident_count == 1 && r.reply().reply_done == 1; }, ident},
        {K::kOption, {"$PKVR,OPTION,0", "$PKVR,OPTION,8,NAV,1"}, [](Receiver& r) { return r.state().option_present[8] == 1 && r.reply().reply_done == 1; }, option},
        {K::kDgpsMode, {"$PKVR,DGPS,MODE,1,D,R,7,,,7"}, [](Receiver& r) { return r.state().dgps_mode.mode == 'D'; }, dgps_mode},
        {K::kDgpsStation, {"$PKVR,DGPS,STATION,5"}, [](Receiver& r) { return r.state().dgps_station_reply.number == 5; }, dgps_station},
        {K::kPrefll, {"$PKVR,PREFLL,0,4716.0,N,00129.0,W,100.0"}, [](Receiver& r) { return r.state().ref_reply_height == 100.0; }, prefll},
        {K::kStatus, {"$PKVR,UBS,12.5,1,0,8,0"}, [](Receiver& r) { return r.state().status_voltage == 12.5; }, status},
        {K::kZda, {"$GPZDA,101010.00,09,10,2000,0,0"}, [](Receiver& r) { return r.state().zda_year == 2000; }, zda},
    };
    return p;
}

}  // namespace stand_in

// The built-in routes, with a stand-in wherever the real handler does not decode yet.
inline std::vector<quendal::SentenceRoute> routes_with_stand_ins() {
    // A copy, so the built-in table stays as it is and the order of the routes is kept.
    std::vector<quendal::SentenceRoute> routes(quendal::sentence_routes().begin(), quendal::sentence_routes().end());
    for (const auto& probe : stand_in::probes()) {
        // A new machine and receiver for each probe, so that nothing decoded for one kind can make
        // the check of another succeed. The machine is declared first because the receiver uses it
        // and must be destroyed before it.
        pc::Machine scratch;
        quendal::Receiver rx(scratch, 1);
        for (std::string_view s : probe.sentences) rx.dispatch_sentence(s);
        if (probe.decoded(rx)) continue;
        for (auto& r : routes)
            if (r.kind == probe.kind) r.handler = probe.stand_in;
    }
    return routes;
}

// True when every handler start-up relies on is the real one.
inline bool real_handlers_landed() {
    // The same probes as above, but the first one that is not decoded settles the answer.
    for (const auto& probe : stand_in::probes()) {
        pc::Machine scratch;
        quendal::Receiver rx(scratch, 1);
        for (std::string_view s : probe.sentences) rx.dispatch_sentence(s);
        if (!probe.decoded(rx)) return false;
    }
    return true;
}

}  // namespace quendal_setup_test
