// Angle conversions of the receiver's formats.
#include "quendal/receiver/angles.h"

#include <cmath>

namespace quendal {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943278;
constexpr double kDegreesPerRadian = 57.29577951308238;

// Splits ddmm.mmmm by the hundreds: 4706.1716 gives 47 whole degrees and 6.1716 minutes, so
// 47.10286 degrees before the change to radians.
double degrees_minutes_to_radians(double v) {
    const double whole = std::trunc(v * 0.01);
    const double minutes = v - 100.0 * whole;
    return (whole + minutes / 60.0) * kRadiansPerDegree;
}

}  // namespace

// Only 'S' negates; another letter leaves the angle positive.
double nmea_to_latitude(double v, char h) {
    const double r = degrees_minutes_to_radians(v);
    return h == 'S' ? -r : r;
}

double nmea_to_longitude(double v, char h) {
    const double r = degrees_minutes_to_radians(v);
    return h == 'W' ? -r : r;
}

// Rebuilds ddmm.mmmm from the magnitude: 47.10286 degrees becomes 6.1716 + 4700 = 4706.1716. The
// sign is lost here, so take the hemisphere from the same radians.
double radians_to_nmea(double r) {
    const double d = std::fabs(r * kDegreesPerRadian);
    const double whole = std::trunc(d);
    return (d - whole) * 60.0 + 100.0 * whole;
}

char latitude_hemisphere(double r) { return r > 0 ? 'N' : 'S'; }
char longitude_hemisphere(double r) { return r > 0 ? 'E' : 'W'; }

}  // namespace quendal
