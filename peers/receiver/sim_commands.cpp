// What the simulated receiver does with each command it receives.
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "peers/receiver/sim_receiver.h"
#include "peers/receiver/sim_text.h"

namespace peers::receiver {

namespace {

using text::format;
using text::from_nmea;
using text::to_nmea;

// A missing field reads as empty, so a short command takes the same path as one with blank fields.
// The result refers either into `f` or to the shared empty string, so it must not outlive `f`.
const std::string& field(const std::vector<std::string>& f, std::size_t i) {
    static const std::string kEmpty;
    return i < f.size() ? f[i] : kEmpty;
}

// Leaves `v` untouched on failure, which lets callers keep an earlier value or default. strtol
// skips leading blanks and stops at the first character that is no digit, so " 5" gives 5 and
// "12x" gives 12. The limit of a million either way also turns away the clamped result of a number
// too long for a long.
bool to_int(const std::string& s, int& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long x = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || x < -1000000 || x > 1000000) return false;
    v = static_cast<int>(x);
    return true;
}

// Same contract as to_int: `v` changes only on success. The isfinite test refuses "inf" and "nan",
// which strtod accepts, and numbers that overflow a double.
bool to_real(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    const double x = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(x)) return false;
    v = x;
    return true;
}

// Days since 1970-01-01 of a civil date; a day past the month's end carries into the next.
std::int64_t days_from_civil(int y, int m, int d) {
    namespace chr = std::chrono;
    // Only the first of the month is built as a calendar date and the day is added as a count, so
    // 31 February 2023 becomes 3 March instead of an invalid date.
    const chr::sys_days first{chr::year{y} / chr::month{static_cast<unsigned>(m)} / chr::day{1}};
    return (first + chr::days{d - 1}).time_since_epoch().count();
}

// Indexed by option number, 1 to 8; entry 0 is a filler so that the number needs no adjusting.
const char* const kOptionNames[9] = {"", "XT", "RTK", "EVT", "PPS", "MEM", "TAG", "BAS", "NAV"};

}  // namespace

// Dispatches on the sentence's first field. Whatever matches no branch gets no reply, and the
// result of execute_pkvr is dropped, so an unknown keyword is passed over silently too.
void SimReceiver::execute(const Fields& f, std::string_view body, std::int64_t) {
    const std::string& head = field(f, 0);
    if (head == "$PKVR") {
        execute_pkvr(f, body);
    } else if (head == "$ECGPQ") {
        if (field(f, 1) == "ZDA") reply(zda_sentence(active_fail_ == FailMode::kBadReply));
    } else if (head == "$ECZDA") {
        execute_zda_set(f);
    }
}

// Sets the clock without answering. The time needs at least its six hhmmss digits, and the clock
// and both zone values stay as they were if the time or date is refused.
void SimReceiver::execute_zda_set(const Fields& f) {
    const std::string& t = field(f, 1);
    int day = 0, month = 0, year = 0, zh = 0, zm = 0;
    if (t.size() < 6 || !to_int(field(f, 2), day) || !to_int(field(f, 3), month) || !to_int(field(f, 4), year)) return;
    const int hh = std::atoi(t.substr(0, 2).c_str()), mi = std::atoi(t.substr(2, 2).c_str()),
              ss = std::atoi(t.substr(4, 2).c_str());
    if (hh > 23 || mi > 59 || ss > 59 || day < 1 || day > 31 || month < 1 || month > 12 || year < 1980 || year > 2099)
        return;
    const std::int64_t target = days_from_civil(year, month, day) * 86400 + hh * 3600 + mi * 60 + ss;
    // The clock is kept as an offset from the running simulated time, so it goes on ticking after
    // being set. With utc_start 1000000 and now_ms_ 5000 the base is 1000005; a target of 1003605
    // stores 3600.
    settings_.utc_offset_s = target - (config_.utc_start + now_ms_ / 1000);
    // Hours and minutes of the zone are optional and taken separately: one that is blank or out of
    // range keeps its old value while the clock change stands.
    if (to_int(field(f, 5), zh) && zh >= -13 && zh <= 13) settings_.zone_hours = zh;
    if (to_int(field(f, 6), zm) && zm >= -59 && zm <= 59) settings_.zone_minutes = zm;
}

// Looks the keyword up by exact match and runs its method; false means no row matched. A new
// command needs a row here and a method with the Run signature.
bool SimReceiver::execute_pkvr(const Fields& f, std::string_view) {
    using Run = void (SimReceiver::*)(const Fields& f, std::size_t args);
    struct Command {
        std::string_view name;
        Run run;
    };
    // Queries and settings alike; "args" is the number of fields after the keyword.
    static constexpr Command kCommands[] = {
        // $PKVR,HARDRS
        {"HARDRS", &SimReceiver::pkvr_hardrs},
        // $PKVR,OUTOFF
        {"OUTOFF", &SimReceiver::pkvr_outoff},
        // $PKVR,OUTON
        {"OUTON", &SimReceiver::pkvr_outon},
        // $PKVR,PWOFF
        {"PWOFF", &SimReceiver::pkvr_pwoff},
        // $PKVR,COMMNT   $PKVR,COMMNT,0,1,CONFIG PALMTOP   $PKVR,COMMNT,0,0
        {"COMMNT", &SimReceiver::pkvr_commnt},
        // $PKVR,PRANGE,1   $PKVR,PRANGE,1,A,0
        {"PRANGE", &SimReceiver::pkvr_data_rate},
        // $PKVR,GPSDAT,1   $PKVR,GPSDAT,1,A,0,0,0,0
        {"GPSDAT", &SimReceiver::pkvr_data_rate},
        // $PKVR,DGPDAT,1   $PKVR,DGPDAT,1,A,0
        {"DGPDAT", &SimReceiver::pkvr_data_rate},
        // $PKVR,IDENT
        {"IDENT", &SimReceiver::pkvr_ident},
        // $PKVR,OPTION
        {"OPTION", &SimReceiver::pkvr_option},
        // $PKVR,OUTMES,1   $PKVR,OUTMES,3,A,1,10,1,2,9,13,1
        {"OUTMES", &SimReceiver::pkvr_outmes},
        // $PKVR,ALTI   $PKVR,ALTI,,152.300
        {"ALTI", &SimReceiver::pkvr_alti},
        // $PKVR,FIXMOD   $PKVR,FIXMOD,3,1,0
        {"FIXMOD", &SimReceiver::pkvr_fixmod},
        // $PKVR,DGPS,MODE,1   $PKVR,DGPS,MODE,1,D,R,5,,,5   $PKVR,DGPS,STATION,5   $PKVR,DGPS,STATION, 5,ZELN,...
        {"DGPS", &SimReceiver::pkvr_dgps},
        // $PKVR,PREFLL   $PKVR,PREFLL,0,4706.171620,N,1253.836798,W,152.300
        {"PREFLL", &SimReceiver::pkvr_prefll},
        // $PKVR,SVDSEL   $PKVR,SVDSEL,,0,5,17
        {"SVDSEL", &SimReceiver::pkvr_svdsel},
        // $PKVR,NAVSEL,1,1
        {"NAVSEL", &SimReceiver::pkvr_navsel},
        // $PKVR,SELGEO,0
        {"SELGEO", &SimReceiver::pkvr_selgeo},
        // $PKVR,TR
        {"TR", &SimReceiver::pkvr_tr},
    };
    const std::string& name = field(f, 1);
    // Field 0 is the head and field 1 the keyword, so argument k sits in f[k + 1].
    // "$PKVR,PRANGE,1" has one argument, which the method takes as a query; "$PKVR,PRANGE,1,A,0"
    // has three and is a setting.
    const std::size_t args = f.size() >= 2 ? f.size() - 2 : 0;
    for (const Command& c : kCommands) {
        if (c.name != name) continue;
        (this->*c.run)(f, args);
        return true;
    }
    return false;
}

// Turns the outputs on and makes every scheduled message due one second from now; the other
// settings survive.
void SimReceiver::pkvr_hardrs(const Fields&, std::size_t) {
    settings_.outputs_on = true;
    for (auto& [m, due] : next_output_) due = now_ms_ + 1000;
    reply("$PKVR,HARDRS,1");
}

void SimReceiver::pkvr_outoff(const Fields&, std::size_t) { settings_.outputs_on = false; }

void SimReceiver::pkvr_outon(const Fields&, std::size_t) {
    // Messages are rescheduled only when the outputs were off, so a repeated OUTON does not
    // disturb the timing of those already running.
    if (!settings_.outputs_on)
        for (auto& [m, due] : next_output_) due = now_ms_ + 100;
    settings_.outputs_on = true;
}

// Only notes the moment, 100 ms ahead; nothing is switched off or answered here.
void SimReceiver::pkvr_pwoff(const Fields&, std::size_t) { power_off_at_ = now_ms_ + 100; }

void SimReceiver::pkvr_commnt(const Fields& f, std::size_t args) {
    if (args == 0) {
        reply(settings_.comment.empty() ? std::string("$PKVR,COMMNT,0,0") : "$PKVR,COMMNT,0,1," + settings_.comment);
    } else if (field(f, 3) == "1" && f.size() > 4) {
        // The comment is the rest of the sentence (it may hold commas).
        std::string text = f[4];
        // Splitting the sentence cut the comment at its commas, so they are put back: "A" and "B"
        // in fields 4 and 5 become "A,B". Text past 149 characters is lost.
        for (std::size_t i = 5; i < f.size(); ++i) text += "," + f[i];
        settings_.comment = text.substr(0, 149);
    } else if (field(f, 3) == "0") {
        settings_.comment.clear();
    }
}

// Serves three keywords, with field 1 choosing which pair of rates is used. The number after it
// must be 1 or 2 and is turned into a 0-based index.
void SimReceiver::pkvr_data_rate(const Fields& f, std::size_t args) {
    const std::string& name = field(f, 1);
    auto& rates = name == "PRANGE"   ? settings_.prange_rate
                  : name == "GPSDAT" ? settings_.gpsdat_rate
                                     : settings_.dgpdat_rate;
    int n = 0;
    if (!to_int(field(f, 2), n) || n < 1 || n > 2) return;
    int& rate = rates[static_cast<std::size_t>(n - 1)];
    if (args == 1) {
        std::string r = format("$PKVR,%s,%d,%c", name.c_str(), n, rate > 0 ? 'A' : 'N');
        // The stored rate is a single number, repeated to fill the reply: four times for GPSDAT,
        // once for the others. A rate of 5 on GPSDAT 1 reads "$PKVR,GPSDAT,1,A,5,5,5,5".
        const int extra = name == "GPSDAT" ? 4 : 1;
        for (int i = 0; i < extra; ++i) r += format(",%d", rate);
        reply(r);
    } else {
        // A setting stores the sum of its values' magnitudes, and anything but "A" stores 0. "A"
        // with nothing but zeros therefore also stores 0, and the next query reports it as 'N'.
        int total = 0;
        for (std::size_t i = 4; i < f.size(); ++i) {
            int v = 0;
            if (to_int(f[i], v)) total += std::abs(v);
        }
        rate = field(f, 3) == "A" ? total : 0;
    }
}

// Answers with one sentence per item, each carrying the total and its own position. The list is
// built completely first because the total goes into the first sentence.
void SimReceiver::pkvr_ident(const Fields&, std::size_t) {
    std::vector<std::pair<std::string, std::string>> items;
    items.emplace_back("MOD", std::string(model_->number));
    items.emplace_back("SN", "60417");
    items.emplace_back(model_->cm08 ? "CM08" : "CM00", "V3.12");
    if (config_.has_uc) items.emplace_back("UC01", "V1.40");
    if (config_.radio_type == 1) items.emplace_back("TD01", "RUHF-470");
    if (config_.radio_type == 0) items.emplace_back("TD01", "EUHF-470");
    items.emplace_back("BOOT", "V1.02");
    for (const auto& item : config_.extra_ident) items.push_back(item);
    // The bad reply pads the list to 13 items, and the total announced grows with it.
    if (active_fail_ == FailMode::kBadReply)
        while (items.size() < 13) items.emplace_back(format("X%zu", items.size()), "0");
    const std::size_t count = items.size();
    if (active_fail_ == FailMode::kUnexpectedLine) {
        reply("#ERROR");
        return;
    }
    // The partial reply still announces the full count but omits the last item: of six items, five
    // are sent, each saying six.
    const std::size_t last = active_fail_ == FailMode::kPartialReply ? count - 1 : count;
    // Sentences go out 50 ms apart after the usual delay, so the sixth of six is due 250 ms after
    // the first.
    for (std::size_t i = 0; i < last; ++i)
        reply_at(now_ms_ + config_.reply_delay_ms + static_cast<std::int64_t>(i) * 50,
                 format("$PKVR,IDENT,%zu,%zu,%s,%s", count, i + 1, items[i].first.c_str(), items[i].second.c_str()));
}

void SimReceiver::pkvr_option(const Fields&, std::size_t) {
    if (active_fail_ == FailMode::kUnexpectedLine) {
        reply("#ERROR");
        return;
    }
    // A header numbered 0 comes first, then options 1 to 8 at 50 ms steps, the last 400 ms after
    // the header. The failure modes touch only that last one: it is left out, or replaced by an
    // option 9.
    const std::int64_t at = now_ms_ + config_.reply_delay_ms;
    reply_at(at, "$PKVR,OPTION,0");
    for (int k = 1; k <= 8; ++k) {
        std::string s =
            format("$PKVR,OPTION,%d,%s,%d", k, kOptionNames[k], config_.options[static_cast<std::size_t>(k)] ? 1 : 0);
        if (k == 8 && active_fail_ == FailMode::kPartialReply) break;
        if (k == 8 && active_fail_ == FailMode::kBadReply) s = "$PKVR,OPTION,9,X,1";
        reply_at(at + 50 * k, std::move(s));
    }
}

// With the number alone it is a query. Otherwise fields 3 to 5 are port, on/off value and period,
// and the codes start at field 6; blank ones keep what is stored.
void SimReceiver::pkvr_outmes(const Fields& f, std::size_t args) {
    int n = 0;
    if (!to_int(field(f, 2), n) || n < 0 || n > 99) return;
    if (args == 1) {
        reply(outmes_sentence(n));
        return;
    }
    OutputMessage& m = settings_.outmes[n];
    if (!field(f, 3).empty()) m.port = field(f, 3)[0];
    int period = 0;
    // The period is in tenths: in "OUTMES,3,A,1,10,1,2,9,13,1" the 10 means one second, and
    // 1,2,9,13,1 replace the old codes.
    if (args >= 4 && to_int(field(f, 5), period) && period > 0) m.period_tenths = period;
    if (args >= 5) m.codes.assign(f.begin() + 6, f.end());
    int value = 0;
    // Comes last so that the port, period and codes are already stored when the output is
    // switched.
    if (to_int(field(f, 4), value)) switch_output(n, value);
}

void SimReceiver::pkvr_alti(const Fields& f, std::size_t args) {
    double x = 0.0;
    if (args == 0) reply(format("$PKVR,ALTI,0,%.3f", settings_.altitude));
    else if (to_real(field(f, 3), x)) settings_.altitude = x;
}

// Field 2 is the mode and field 4 the station; field 3 is not read, and the reply has a fixed 1 in
// its place.
void SimReceiver::pkvr_fixmod(const Fields& f, std::size_t args) {
    int n = 0;
    if (args == 0) {
        reply(format("$PKVR,FIXMOD,%d,1,%d", settings_.fix_mode, settings_.fix_station));
        return;
    }
    if (to_int(field(f, 2), n)) settings_.fix_mode = n;
    if (to_int(field(f, 4), n)) settings_.fix_station = n;
}

void SimReceiver::pkvr_dgps(const Fields& f, std::size_t args) {
    const std::string& what = field(f, 2);
    int n = 0;
    if (what == "MODE") {
        // The count includes the word MODE, so "DGPS,MODE,1" has two arguments and is the query.
        if (args <= 2) {
            std::string r = format("$PKVR,DGPS,MODE,1,%c", settings_.dgps_mode);
            if (settings_.dgps_source != ' ') r += format(",%c", settings_.dgps_source);
            if (settings_.dgps_source == 'R')
                r += format(",%d,,,%d", settings_.dgps_station_a, settings_.dgps_station_b);
            reply(r);
        } else {
            const std::string& mode = field(f, 4);
            // A setting replaces all four values: those left out fall back to 'N', no source (a
            // blank) and station 0.
            settings_.dgps_mode = mode.empty() ? 'N' : mode[0];
            settings_.dgps_source = field(f, 5).empty() ? ' ' : field(f, 5)[0];
            settings_.dgps_station_a = to_int(field(f, 6), n) ? n : 0;
            settings_.dgps_station_b = to_int(field(f, 9), n) ? n : 0;
        }
    } else if (what == "STATION") {
        if (!to_int(field(f, 3), n) || n < 0 || n > 99) return;
        if (args <= 2) {
            const auto it = settings_.stations.find(n);
            // The query works on a copy, so asking for an unknown station answers with defaults
            // without adding it to the table.
            SimStation s = it != settings_.stations.end() ? it->second : SimStation{};
            s.number = n;
            reply(station_sentence(s));
        } else {
            // A setting creates the station if needed and then overwrites only the fields that
            // were given.
            SimStation& s = settings_.stations[n];
            s.number = n;
            double x = 0.0;
            if (!field(f, 4).empty()) s.name = field(f, 4).substr(0, 8);
            if (to_real(field(f, 10), x)) s.frequency_hz = x;
            int rate = 0;
            if (to_int(field(f, 14), rate)) s.rate = rate;
            if (!field(f, 15).empty()) s.text = field(f, 15).substr(0, 3);
        }
    }
}

void SimReceiver::pkvr_prefll(const Fields& f, std::size_t args) {
    if (args == 0) {
        reply(format("$PKVR,PREFLL,0,%.6f,%c,%.6f,%c,%.3f", to_nmea(settings_.ref_lat),
                     settings_.ref_lat < 0 ? 'S' : 'N', to_nmea(settings_.ref_lon), settings_.ref_lon < 0 ? 'W' : 'E',
                     settings_.ref_height));
        return;
    }
    double lat = 0, lon = 0, h = 0;
    // Latitude, longitude and height must all parse, or the old position stays whole.
    if (to_real(field(f, 3), lat) && to_real(field(f, 5), lon) && to_real(field(f, 7), h)) {
        settings_.ref_lat = from_nmea(lat, field(f, 4).empty() ? 'N' : field(f, 4)[0], 'S');
        settings_.ref_lon = from_nmea(lon, field(f, 6).empty() ? 'E' : field(f, 6)[0], 'W');
        settings_.ref_height = h;
    }
}

void SimReceiver::pkvr_svdsel(const Fields& f, std::size_t args) {
    if (args == 0) {
        std::string r = format("$PKVR,SVDSEL,%zu", settings_.svdsel.size());
        for (int s : settings_.svdsel) r += format(",%d", s);
        reply(r);
        return;
    }
    // The new list replaces the old one, so a setting without satellites clears it. Numbers
    // outside 1 to 32 are skipped and do not count towards the limit of eight.
    settings_.svdsel.clear();
    int n = 0;
    for (std::size_t i = 4; i < f.size() && settings_.svdsel.size() < 8; ++i)
        if (to_int(f[i], n) && n >= 1 && n <= 32) settings_.svdsel.push_back(n);
}

void SimReceiver::pkvr_navsel(const Fields& f, std::size_t) {
    int n = 0;
    if (to_int(field(f, 2), n)) settings_.navsel = n;
}

void SimReceiver::pkvr_selgeo(const Fields& f, std::size_t) {
    int n = 0;
    if (to_int(field(f, 2), n)) settings_.geodesy = n;
}

void SimReceiver::pkvr_tr(const Fields&, std::size_t) {
    // Silent while the outputs are off, and also for a replay's answerer, which runs with
    // own_sentences false.
    if (settings_.outputs_on && config_.own_sentences)
        for (int ch = 1; ch <= 16; ++ch) reply_now(channel_sentence(ch));
}

}  // namespace peers::receiver
