// The receiver's degrees-and-minutes angles (ddmm.mmmm, hemisphere apart) and radians.
#pragma once

namespace quendal {

// Latitude in radians from ddmm.mmmm and N/S (S negative).
double nmea_to_latitude(double v, char h);
// Longitude in radians from dddmm.mmmm and E/W (W negative).
double nmea_to_longitude(double v, char h);
// The receiver's form of an angle, always positive; the hemisphere goes in its own field.
double radians_to_nmea(double r);
char latitude_hemisphere(double r);   // 'N' above 0, else 'S'
char longitude_hemisphere(double r);  // 'E' above 0, else 'W'

}  // namespace quendal
