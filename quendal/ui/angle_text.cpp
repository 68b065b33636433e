// Angle texts.
#include "quendal/ui/angle_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace quendal {

namespace {

// Turns an angle in radians into degrees, minutes, seconds and a hemisphere letter, and reads such
// text back into radians. The format strings of one direction and the scan pattern of the other
// describe the same layout, so they must change together. Any kind other than LatitudeField is
// handled as a longitude.
constexpr double kDegreesPerRadian = 57.29577951308238;
constexpr double kRadiansPerDegree = 0.017453292519943278;
// Beyond any angle a field holds; keeps the degrees an integer and the text short.
constexpr double kMostDegrees = 99999.0;

}  // namespace

AngleText angle_text(double radians, FieldKind kind, bool padded) {
    const bool latitude = kind == FieldKind::LatitudeField;
    double d = std::fabs(radians) * kDegreesPerRadian;
    // NaN and infinity are caught here too, since converting them to int below would be undefined.
    if (!std::isfinite(d) || d > kMostDegrees) d = kMostDegrees;
    const char letter = radians >= 0 ? (latitude ? 'N' : 'E') : (latitude ? 'S' : 'W');

    const int whole_degrees = static_cast<int>(d);
    const double m = (d - whole_degrees) * 60.0;
    int whole_minutes = static_cast<int>(m);
    double s = (m - whole_minutes) * 60.0;
    // Seconds that would print as 60.0000 belong to the next minute.
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%.4f", s);
    // For example, 59.99996 prints as 60.0000 and so becomes 0 seconds of the next minute.
    if (std::fabs(s - 60.0) < 0.000001 || std::strcmp(rounded, "60.0000") == 0) {
        whole_minutes += 1;
        s = 0.0;
    }

    const char* format = !padded    ? "%d\xF8%02d'%07.4f\"%c"
                         : latitude ? "%02d\xF8%02d'%07.4f\"%c"
                                    : "%03d\xF8%02d'%07.4f\"%c";
    AngleText text{};
    std::snprintf(text.data(), text.size(), format, whole_degrees, whole_minutes, s, letter);
    return text;
}

int parse_angle(FieldKind kind, std::string_view text, double& value) {
    char buffer[64];
    copy_field_text(buffer, text);
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
    char letter = 'N';
    // Scanning stops at the first mismatch and later fields keep their defaults. %d is decimal, so
    // a padded 007 reads as 7.
    std::sscanf(buffer, "%d\xF8%d'%lf\"%c", &degrees, &minutes, &seconds, &letter);

    const bool latitude = kind == FieldKind::LatitudeField;
    const double d = degrees + minutes * (1.0 / 60.0) + seconds * (1.0 / 3600.0);
    // Minutes of 60, which angle_text can write, are accepted: 89 degrees 60 minutes gives 90. The
    // small excess lets rounding at the limit pass.
    if (!std::isfinite(d) || d > (latitude ? 90.00000001 : 180.00000001)) {
        value = 0.0;
        return 1;
    }
    value = d * kRadiansPerDegree;
    const bool negative = latitude ? (letter == 'S' || letter == 's') : (letter == 'W' || letter == 'w');
    if (negative) value = -value;
    return 0;
}

}  // namespace quendal
