/*
 * Builds sentence text from printf arguments and converts angles between radians and the combined
 * degrees-and-minutes form.
 */
#include "peers/receiver/sim_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "pc/format_text.h"

namespace peers::receiver::text {

namespace {
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kDegPerRad = 57.29577951308232;
}  // namespace

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = pc::vformat_text(fmt, ap);
    va_end(ap);
    return out;
}

// 0.8221 radians is 47.10286 degrees; the fraction times 60 is 6.1716 minutes, and adding 4700
// gives 4706.1716.
double to_nmea(double radians) {
    const double d = std::fabs(radians * kDegPerRad);
    const double whole = std::floor(d);
    return (d - whole) * 60.0 + 100.0 * whole;
}

double from_nmea(double v, char hemisphere, char negative) {
    // Dropping the last two whole digits leaves the degrees: 4706.1716 gives 47, and 6.1716
    // remains as minutes.
    const double d = std::trunc(v * 0.01);
    const double r = (d + (v - 100.0 * d) / 60.0) * kRadPerDeg;
    return hemisphere == negative ? -r : r;
}

}  // namespace peers::receiver::text
