// Clock texts from the DOS date and time.
#include "quendal/core/clock_texts.h"

#include <cstdio>
#include <ctime>

#include "quendal/core/context.h"

namespace quendal {

std::string local_clock_text(CoreContext& app) {
    const pc::DosTime t = app.machine.dos().get_time();
    char buf[32];
    // The hour is padded with a space, not a zero: five past nine reads " 9:05:00".
    std::snprintf(buf, sizeof buf, "%2d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string local_date_text(CoreContext& app) {
    const pc::DosDate d = app.machine.dos().get_date();
    // 1999 gives 99 and 2000 gives 0, printed as "00".
    const int year = d.year < 2000 ? d.year - 1900 : d.year - 2000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d.day, d.month, year);
    return buf;
}

// Runs from 0 at midnight to 86399 at 23:59:59, then starts again at 0.
std::int32_t seconds_of_day(CoreContext& app) {
    const pc::DosTime t = app.machine.dos().get_time();
    return t.hour * 3600 + t.minute * 60 + t.second;
}

std::string zda_time_text(std::int32_t t) {
    // A whole day more leaves the time of day unchanged and keeps a t down to -86400 from going
    // below zero: -1 becomes 86399, "235959.00".
    const std::time_t when = static_cast<std::time_t>(t) + 86400;
    std::tm fields{};
    if (gmtime_r(&when, &fields) == nullptr) return "000000.00";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02i%02i%02i.00", fields.tm_hour, fields.tm_min, fields.tm_sec);
    return buf;
}

}  // namespace quendal
