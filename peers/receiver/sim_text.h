// Small helpers of the simulated receiver: printf into a string, the receiver's angle form.
#pragma once
#include <string>

namespace peers::receiver::text {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Radians to ddmm.mmmm (always positive; the hemisphere is a field of its own).
double to_nmea(double radians);
// ddmm.mmmm and its hemisphere letter to radians; `negative` is 'S' or 'W'.
double from_nmea(double value, char hemisphere, char negative);

}  // namespace peers::receiver::text
