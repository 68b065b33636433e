// DOS date and time: the host's local time, or a fixed start time advancing with the
// machine's clock, plus a per-run offset. The host clock is never set.
#include <ctime>

#include "pc/dos_impl.h"

namespace pc {

namespace {

constexpr Micros kMicrosPerDay = 86400 * kMicrosPerSecond;

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

Micros Dos::Impl::local_micros() const {
    Micros base;
    if (start_seconds) {
        base = *start_seconds * kMicrosPerSecond + clock.now();
    } else {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        std::tm tm{};
        const std::time_t secs = ts.tv_sec;
        ::localtime_r(&secs, &tm);
        base = (static_cast<Micros>(ts.tv_sec) + tm.tm_gmtoff) * kMicrosPerSecond + ts.tv_nsec / 1000;
    }
    return base + offset;
}

void Dos::set_start_time(std::int64_t unix_seconds) {
    impl_->start_seconds = unix_seconds;
    impl_->offset = 0;
}

void Dos::use_host_time() {
    impl_->start_seconds.reset();
    impl_->offset = 0;
}

DosDate Dos::get_date() const {
    const std::int64_t days = floor_div(impl_->local_micros(), kMicrosPerDay);
    DosDate date;
    civil_from_days(days, date.year, date.month, date.day);
    date.weekday = static_cast<int>(((days % 7) + 11) % 7);   // 1970-01-01 was a Thursday (4)
    return date;
}

DosTime Dos::get_time() const {
    const Micros now = impl_->local_micros();
    const Micros in_day = now - floor_div(now, kMicrosPerDay) * kMicrosPerDay;
    const std::int64_t secs = in_day / kMicrosPerSecond;
    DosTime time;
    time.hour = static_cast<int>(secs / 3600);
    time.minute = static_cast<int>(secs / 60 % 60);
    time.second = static_cast<int>(secs % 60);
    time.hundredths = static_cast<int>(in_day % kMicrosPerSecond / 10000);
    return time;
}

int Dos::set_date(int year, int month, int day) {
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return -1;
    const Micros now = impl_->local_micros();
    const Micros in_day = now - floor_div(now, kMicrosPerDay) * kMicrosPerDay;
    impl_->offset += days_from_civil(year, month, day) * kMicrosPerDay + in_day - now;
    return 0;
}

int Dos::set_time(int hour, int minute, int second, int hundredths) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredths < 0 ||
        hundredths > 99)
        return -1;
    const Micros now = impl_->local_micros();
    const Micros day_start = floor_div(now, kMicrosPerDay) * kMicrosPerDay;
    const Micros want = day_start + ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + hundredths * 10000;
    impl_->offset += want - now;
    return 0;
}

std::int64_t Dos::local_seconds() const { return floor_div(impl_->local_micros(), kMicrosPerSecond); }

void Dos::set_local_seconds(std::int64_t seconds) {
    impl_->offset += seconds * kMicrosPerSecond - impl_->local_micros();
}

}  // namespace pc
