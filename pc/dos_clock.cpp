// DOS date and time: the host's local time, or a fixed start time advancing with the
// machine's clock, plus a per-run offset. The host clock is never set.
#include <chrono>
#include <ctime>

#include "pc/dos_impl.h"

namespace pc {

namespace {

namespace chr = std::chrono;

// The day a local time falls on, and the time that day began.
chr::sys_days day_of(Micros t) { return chr::floor<chr::days>(chr::sys_time<chr::microseconds>{chr::microseconds{t}}); }
// Midnight at the start of `day`, in microseconds since 1970. Because day_of floors, a time minus
// this value is a time of day from 0 up to just under 24 hours, even before 1970.
Micros micros_of(chr::sys_days day) { return chr::duration_cast<chr::microseconds>(day.time_since_epoch()).count(); }

}  // namespace

// Every getter and setter below reads the time through here, so `offset` is applied in one place
// and a set date or time keeps advancing with the base clock.
Micros Dos::Impl::local_micros() const {
    Micros base;
    if (start_seconds) {
        // The start time is taken as local already, so no time zone is added.
        base = *start_seconds * kMicrosPerSecond + clock.now();
    } else {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        std::tm tm{};
        const std::time_t secs = ts.tv_sec;
        ::localtime_r(&secs, &tm);
        // tm_gmtoff is the zone's distance east of UTC in seconds, summer time included: 7200 at
        // UTC+2. Adding it lets the UTC calendar types above yield local dates.
        base = (static_cast<Micros>(ts.tv_sec) + tm.tm_gmtoff) * kMicrosPerSecond + ts.tv_nsec / 1000;
    }
    return base + offset;
}

void Dos::set_start_time(std::int64_t unix_seconds) {
    impl_->start_seconds = unix_seconds;
    // An offset left from an earlier set_date or set_time would shift the new base.
    impl_->offset = 0;
}

void Dos::use_host_time() {
    impl_->start_seconds.reset();
    impl_->offset = 0;
}

DosDate Dos::get_date() const {
    const chr::sys_days days = day_of(impl_->local_micros());
    const chr::year_month_day ymd{days};
    DosDate date;
    date.year = static_cast<int>(ymd.year());
    date.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    date.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    date.weekday = static_cast<int>(chr::weekday{days}.c_encoding());  // 0 = Sunday
    return date;
}

DosTime Dos::get_time() const {
    const Micros now = impl_->local_micros();
    const Micros in_day = now - micros_of(day_of(now));
    const std::int64_t secs = in_day / kMicrosPerSecond;
    DosTime time;
    time.hour = static_cast<int>(secs / 3600);
    time.minute = static_cast<int>(secs / 60 % 60);
    time.second = static_cast<int>(secs % 60);
    time.hundredths = static_cast<int>(in_day % kMicrosPerSecond / 10000);
    return time;
}

int Dos::set_date(int year, int month, int day) {
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) return -1;
    const chr::year_month_day wanted{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                     chr::day{static_cast<unsigned>(day)}};
    // The range check lets through days the month lacks, such as 31 April or 29 February 2023;
    // ok() rejects them.
    if (!wanted.ok()) return -1;
    const Micros now = impl_->local_micros();
    const Micros in_day = now - micros_of(day_of(now));
    // `now` already includes the old offset, so only the difference is added. The time of day is
    // kept: going from the 5th to the 7th at 10:00 adds exactly two days.
    impl_->offset += micros_of(chr::sys_days{wanted}) + in_day - now;
    return 0;
}

int Dos::set_time(int hour, int minute, int second, int hundredths) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredths < 0 ||
        hundredths > 99)
        return -1;
    const Micros now = impl_->local_micros();
    const Micros day_start = micros_of(day_of(now));
    const Micros want = day_start + ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + hundredths * 10000;
    impl_->offset += want - now;
    return 0;
}

std::int64_t Dos::local_seconds() const {
    // Floors instead of truncating, so half a second before 1970 gives -1, not 0.
    return chr::floor<chr::seconds>(chr::microseconds{impl_->local_micros()}).count();
}

void Dos::set_local_seconds(std::int64_t seconds) {
    impl_->offset += seconds * kMicrosPerSecond - impl_->local_micros();
}

}  // namespace pc
