// The handlers: each decodes the fields of the sentence being dispatched into the receiver
// state. Who shows what changed is the listener's business.
#include "quendal/receiver/sentence_handlers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "pc/machine.h"
#include "quendal/receiver/angles.h"
#include "quendal/receiver/receiver.h"

namespace quendal {

namespace {

// Messages of the clock-setting failures.

constexpr int kIdentEntries = 12;
// Sentences are numbered 0 to 8. Number 0 clears the table and 1 to 8 index it, so slot 0 is never
// set to 1.
constexpr int kOptions = 9;

// A real value as a 16- or 32-bit integer, truncated toward zero and held inside the range.
template <class Int>
Int truncate_to(double v) {
    // NaN has to go first: clamp would hand it through, and converting it to an integer is
    // undefined. Other values are cut and held, so for 16 bits -118.9 gives -118 and 40000.7 gives
    // 32767.
    if (std::isnan(v)) return 0;
    const double lo = static_cast<double>(std::numeric_limits<Int>::min());
    const double hi = static_cast<double>(std::numeric_limits<Int>::max());
    return static_cast<Int>(std::clamp(std::trunc(v), lo, hi));
}

namespace chr = std::chrono;

// The calendar repeats every 400 years; years beyond what chrono's calendar holds are
// brought into it by whole cycles.
constexpr std::int64_t kCycleYears = 400, kCycleDays = 146097, kYearsHeld = 32000;

// Seconds since 1970 of broken-down UTC fields, normalised as the run-time library's
// conversion does (a day or month past its end carries into the next). Nothing for a time
// before 1970, which that conversion cannot give.
std::optional<std::int64_t> utc_seconds(int year, int month0, int day, int hour, int minute, int second) {
    // Counting in months lets a month outside 0 to 11 carry into the year. For 2024 a month0 of 12
    // gives January 2025, and -1, from a month field of 0, gives December 2023.
    const chr::months months{std::int64_t{year} * 12 + month0};
    std::int64_t y = chr::floor<chr::years>(months).count();
    const auto m = static_cast<unsigned>((months - chr::floor<chr::years>(months)).count()) + 1;
    std::int64_t shifted_days = 0;
    // Whole cycles leave the weekdays and leap years as they are. The year 32767 drops two cycles
    // to 31967, and 292194 days are added back below.
    for (; y > kYearsHeld; y -= kCycleYears) shifted_days += kCycleDays;
    for (; y < -kYearsHeld; y += kCycleYears) shifted_days -= kCycleDays;
    const chr::sys_days first{chr::year{static_cast<int>(y)} / chr::month{m} / chr::day{1}};
    // The day is added as an offset from the first of the month, so 32 January becomes 1 February
    // and day 0 the last day of the month before.
    const std::int64_t days = first.time_since_epoch().count() + shifted_days + day - 1;
    const std::int64_t seconds = days * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
    if (seconds < 0) return std::nullopt;
    return seconds;
}

// Copies at most `n` characters of field `index` into `dest` (which holds n + 1).
void field_text_cut(Receiver& rx, int index, std::span<char> dest) {
    // An absent field leaves this scratch buffer empty, so `dest` becomes "" where a direct
    // field_get would keep its old text.
    std::array<char, kFieldSize> text{};
    rx.field_get(index, std::span<char>(text));
    copy_text(dest, text_of(text));
}

// The receiver's date and time put into the DOS clock (the handheld's), shifted by the zone.
std::int16_t set_clock_from_zda(Receiver& rx) {
    ReceiverState& st = rx.state();
    // The time is a number of the form hhmmss: 123456.78 is cut to 123456 and splits into 12, 34
    // and 56.
    const std::int32_t t = truncate_to<std::int32_t>(st.utc_value);
    const int hour = t / 10000, minute = (t % 10000) / 100, second = t % 100;
    const auto utc = utc_seconds(st.zda_year, st.zda_month - 1, st.zda_day, hour, minute, second);
    if (!utc) return kReplyOutOfRange;
    const std::int64_t local = *utc + std::int64_t{st.zone_hours} * 3600 + std::int64_t{st.zone_minutes} * 60;
    const chr::seconds local_time{local};
    // Rounding down, not toward zero, keeps the time of day within 0 to 86399 even when the zone
    // moves the time before 1970: -3600 seconds is day -1 at 82800, which is 23:00.
    const chr::days days = chr::floor<chr::days>(local_time);
    const std::int64_t in_day = (local_time - days).count();
    // A day past the years the calendar holds is no date the clock takes either.
    int year = -1;
    unsigned month = 1, day = 1;
    // The bound is 10950000 days either side of 1970, forward to about the year 31950, which
    // chrono's calendar can still hold. Beyond it the year stays -1.
    if (std::abs(days.count()) < (kYearsHeld - 2000) * 365) {
        const chr::year_month_day date{chr::sys_days{days}};
        year = static_cast<int>(date.year());
        month = static_cast<unsigned>(date.month());
        day = static_cast<unsigned>(date.day());
    }
    pc::Dos& dos = rx.machine().dos();
    // Date and time are set separately: a refused date is reported, and the time is still tried.
    // Neither failure changes the result of 0.
    if (dos.set_date(year, static_cast<int>(month), static_cast<int>(day)) != 0)
        rx.listener().notice(LinkNotice::kDateNotSet);
    if (dos.set_time(static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60),
                     0) != 0)
        rx.listener().notice(LinkNotice::kTimeNotSet);
    st.status_alarm = 1;  // the clock's jump must not look like a silent receiver
    return 0;
}

}  // namespace

std::int16_t handle_alti(Receiver& rx) {
    // No default is set first, so a missing or unreadable field keeps the last altitude.
    rx.field_get(1, rx.state().altitude);
    return 0;
}

std::int16_t handle_commnt(Receiver& rx) {
    // Starting from 0 makes a sentence without a readable number leave the stored comment alone.
    std::int16_t which = 0;
    rx.field_get(1, which);
    if (which == 1) {
        ReceiverState& st = rx.state();
        // Cleared first because field_get writes nothing for an absent field, and the old comment
        // would otherwise remain.
        st.comment_text.fill('\0');
        rx.field_get(2, std::span<char>(st.comment_text));  // at most 149 characters
    }
    return 0;
}

std::int16_t handle_channel(Receiver& rx) {
    // A channel outside 1 to 16 is kept too; the screens show only channels they have.
    ChannelRecord& record = rx.state().channel;
    // The one record serves all channels in turn; without the reset a missing field would show the
    // value of the channel reported before.
    record = ChannelRecord{};
    rx.field_get(0, record.channel);
    rx.field_get(1, record.satellite);
    rx.field_get(2, record.elevation);
    rx.field_get(3, record.azimuth);
    rx.field_get(4, record.rising);
    rx.field_get(5, record.state);
    rx.field_get(6, record.level);
    return 0;
}

std::int16_t handle_dgpdat(Receiver& rx) {
    // 'N' is the state taken when the field is missing; the next two handlers do the same.
    rx.state().dgpdat_state = 'N';
    rx.field_get(1, rx.state().dgpdat_state);
    return 0;
}

std::int16_t handle_gpsdat(Receiver& rx) {
    rx.state().gpsdat_state = 'N';
    rx.field_get(1, rx.state().gpsdat_state);
    return 0;
}

std::int16_t handle_prange(Receiver& rx) {
    rx.state().prange_state = 'N';
    rx.field_get(1, rx.state().prange_state);
    return 0;
}

std::int16_t handle_dgps_mode(Receiver& rx) {
    DgpsMode& mode = rx.state().dgps_mode;
    mode = DgpsMode{};
    rx.field_get(2, mode.mode);
    rx.field_get(3, mode.source);
    // The source letter decides which fields are read: 'E' takes one station and two further
    // values from fields 4 to 6, 'R' takes two stations from fields 4 and 7. With another letter
    // both stations stay 0.
    if (mode.source == 'E') {
        rx.field_get(4, mode.station_a);
        rx.field_get(5, mode.emitter_extra_a);
        rx.field_get(6, mode.emitter_extra_b);
    } else if (mode.source == 'R') {
        rx.field_get(4, mode.station_a);
        rx.field_get(7, mode.station_b);
    }
    return 0;
}

std::int16_t handle_dgps_station(Receiver& rx) {
    StationRecord& station = rx.state().dgps_station_reply;
    // Fields the reply leaves empty fall back to these start values, not to those of the previous
    // reply.
    station = station_record_start();
    rx.field_get(1, station.number);
    rx.field_get(8, station.frequency);
    rx.field_get(12, station.rate);
    // The check keeps the start text "GN" when the field is absent, since field_text_cut would
    // blank it.
    if (field_is_present(rx.parse_area(), 13)) field_text_cut(rx, 13, std::span<char>(station.text));  // 3 characters
    return 0;
}

std::int16_t handle_fixmod(Receiver& rx) {
    rx.field_get(0, rx.state().fix_mode);
    return 0;
}

std::int16_t handle_gga(Receiver& rx) {
    const ParseArea& area = rx.parse_area();
    // The returned strings are temporaries that live until the snprintf call using them has ended,
    // so their c_str() pointers must not be kept.
    const auto f = [&](int i) { return std::string(field_view(area, i)); };
    auto& text = rx.state().gga_text;  // 29 characters a line: longer fields are cut
    std::snprintf(text[0].data(), text[0].size(), "$%5s,%9s,", std::string(text_of(area.last_keyword)).c_str(),
                  f(0).c_str());
    // The widths are minimums that pad on the left, so the columns line up and absent fields show
    // as blanks: a 7-character field 1 gets 4 blanks in front.
    std::snprintf(text[1].data(), text[1].size(), "%11s,%1s,", f(1).c_str(), f(2).c_str());
    std::snprintf(text[2].data(), text[2].size(), "%11s,%1s,", f(3).c_str(), f(4).c_str());
    std::snprintf(text[3].data(), text[3].size(), "%1s,%2s,%3s,%4s,", f(5).c_str(), f(6).c_str(), f(7).c_str(),
                  f(8).c_str());
    std::snprintf(text[4].data(), text[4].size(), "%1s,%4s,%1s,%3s,%4s", f(9).c_str(), f(10).c_str(), f(11).c_str(),
                  f(12).c_str(), f(13).c_str());
    return 0;
}

std::int16_t handle_zda(Receiver& rx) {
    ReceiverState& st = rx.state();
    rx.field_get(0, st.utc_value);
    rx.field_get(1, st.zda_day);
    rx.field_get(2, st.zda_month);
    rx.field_get(3, st.zda_year);
    rx.field_get(4, st.zone_hours);
    rx.field_get(5, st.zone_minutes);
    if (rx.on_handheld == 1) {
        // The date and time fields are already stored when this fails; the non-zero code only
        // keeps the listener from being told of a decoded sentence.
        if (set_clock_from_zda(rx) != 0) return kReplyOutOfRange;
    }
    return 0;
}

std::int16_t handle_ident(Receiver& rx) {
    ReceiverState& st = rx.state();
    std::int16_t total = 0, number = 0;
    rx.field_get(0, total);
    rx.field_get(1, number);
    // Announces the length of the reply to exchange_multi, which then waits longer: a total of 5
    // adds 12 seconds.
    rx.reply().reply_count = total;
    // The first sentence of a reply empties the list, so entries of an earlier reply do not stay
    // behind.
    if (number == 1) {
        st.ident_count = 0;
        st.ident_entries.fill(IdentEntry{});
    }
    std::int16_t code = 0;
    // Checked before the count is used as an index. Entries are stored in order of arrival, not by
    // their number, and a thirteenth is refused.
    if (st.ident_count >= kIdentEntries || st.ident_count < 0) {
        code = kReplyOutOfRange;
    } else {
        IdentEntry& entry = st.ident_entries[static_cast<std::size_t>(st.ident_count)];
        entry = IdentEntry{};
        field_text_cut(rx, 2, std::span<char>(entry.name));   // 4 characters
        field_text_cut(rx, 3, std::span<char>(entry.value));  // 12 characters
        ++st.ident_count;
    }
    // Set even when the entry was refused, so the last sentence still ends the reply while its
    // code reports the failure.
    if (number == total) rx.reply().reply_done = 1;
    return code;
}

std::int16_t handle_option(Receiver& rx) {
    ReceiverState& st = rx.state();
    // The sentence carries no total that is read here, so the fixed count of 9 stands for it.
    rx.reply().reply_count = kOptions;
    std::int16_t number = 0;
    rx.field_get(0, number);
    std::int16_t code = 0;
    if (number == 0) st.option_present.fill(0);
    if (number > 0) {
        // Anything other than exactly "0" counts as present. A number above 8 is refused before it
        // can index the table.
        std::array<char, kFieldSize> text{};
        rx.field_get(2, std::span<char>(text));
        if (number >= kOptions) code = kReplyOutOfRange;
        else if (text_of(text) != "0") st.option_present[static_cast<std::size_t>(number)] = 1;
    }
    if (number == 8) rx.reply().reply_done = 1;
    return code;
}

std::int16_t handle_outmes(Receiver& rx) {
    OutmesReply& reply = rx.state().outmes_reply;
    // The reset sets all ten codes to -1, which marks the places the reply does not fill.
    reply = OutmesReply{};
    rx.field_get(0, reply.number);
    rx.field_get(1, reply.port);
    rx.field_get(2, reply.output_on);
    rx.field_get(3, reply.period_tenths);
    // Fields 4 to 13 map to codes 0 to 9, which stays inside the 15 fields of the parse area.
    for (int i = 0; i < 10; ++i) rx.field_get(4 + i, reply.codes[static_cast<std::size_t>(i)]);
    return 0;
}

std::int16_t handle_prefll(Receiver& rx) {
    ReceiverState& st = rx.state();
    st.ref_reply_lat = st.ref_reply_lon = st.ref_reply_height = 0.0;
    double value = 0.0;
    char hemisphere = '\0';
    rx.field_get(1, value);
    rx.field_get(2, hemisphere);
    st.ref_reply_lat = nmea_to_latitude(value, hemisphere);
    // Both are cleared again so that an empty longitude field cannot take over the latitude's
    // value or letter.
    value = 0.0;
    hemisphere = '\0';
    rx.field_get(3, value);
    rx.field_get(4, hemisphere);
    st.ref_reply_lon = nmea_to_longitude(value, hemisphere);
    rx.field_get(5, st.ref_reply_height);
    return 0;
}

std::int16_t handle_station_position(Receiver& rx) {
    ReceiverState& st = rx.state();
    StationPosition& station = st.station_position;
    // Nothing is cleared first: an empty field keeps the value of the previous report.
    rx.field_get(0, station.north);
    rx.field_get(1, station.east);
    rx.field_get(2, station.height);
    rx.field_get(3, station.distance);
    rx.field_get(4, station.count);
    return 0;
}

std::int16_t handle_svdsel(Receiver& rx) {
    ReceiverState& st = rx.state();
    for (int i = 0; i < 8; ++i) {
        std::int16_t& slot = st.svdsel_list[static_cast<std::size_t>(i)];
        // Zeroed before reading, so a shorter list leaves zeros at its end. Slot 0 comes from
        // field 1 and slot 7 from field 8.
        slot = 0;
        rx.field_get(i + 1, slot);
    }
    return 0;
}

std::int16_t handle_coordinate_type(Receiver& rx) {
    rx.field_get(1, rx.state().coordinate_type);
    return 0;
}

std::int16_t handle_status(Receiver& rx) {
    ReceiverState& st = rx.state();
    // Only the two counts start from zero; the voltage, the fix flag and the position type keep
    // their last values when a field is missing.
    st.status_satellites = 0;
    st.status_differential_satellites = 0;
    rx.field_get(0, st.status_voltage);
    rx.field_get(1, st.status_fix_valid);
    rx.field_get(2, st.status_position_type);
    rx.field_get(3, st.status_satellites);
    rx.field_get(4, st.status_differential_satellites);
    // Records when the receiver was last heard, and the next line takes back the alarm flag that
    // setting the clock raises.
    st.last_status_ms = rx.machine().elapsed_ms();
    st.status_alarm = 0;
    // With 8 satellites and 5 differential ones, a non-zero position type shows 5; type 0, or no
    // differential satellites, shows 8.
    st.status_choice = st.status_position_type != 0 && st.status_differential_satellites != 0
                           ? st.status_differential_satellites
                           : st.status_satellites;
    // Cut, not rounded: 12.57 volts gives 125.
    st.supply_tenths = truncate_to<std::int16_t>(st.status_voltage * 10.0);
    return 0;
}

std::int16_t handle_radio(Receiver& rx) {
    ReceiverState& st = rx.state();
    st.radio_level = -118;
    st.radio_real = 0.0;
    // The default age of 10 fails the test below, so a sentence without an age counts as no
    // reception, while the default level of -118 would just pass.
    st.radio_age = 10;
    rx.field_get(0, st.radio_level);
    rx.field_get(1, st.radio_real);
    rx.field_get(2, st.radio_age);
    // Both limits are inclusive. Level -90 at age 3 is kept; the same level at age 9 is replaced.
    if (st.radio_age <= 8 && st.radio_level >= -118) {
        st.radio_ok = 1;
    } else {
        st.radio_ok = 0;
        // One below the lowest level accepted above, so it cannot be mistaken for a received one.
        st.radio_level = -119;
        st.radio_real = 0.0;
    }
    return 0;
}

std::int16_t handle_position(Receiver& rx) {
    ReceiverState& st = rx.state();
    PositionFix& fix = st.position_fix;
    // An empty field leaves the number of the previous fix in place.
    rx.field_get(0, fix.north);
    rx.field_get(1, fix.east);
    rx.field_get(2, fix.height);
    // The sentence gives the north deviation before the east one.
    rx.field_get(3, fix.north_deviation);
    rx.field_get(4, fix.east_deviation);
    rx.field_get(5, fix.vertical_deviation);
    return 0;
}

}  // namespace quendal
