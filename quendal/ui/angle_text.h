// Latitudes and longitudes in radians as degrees, minutes, seconds and hemisphere, and back.
#pragma once
#include <array>
#include <string_view>

#include "quendal/ui/field_kinds.h"

namespace quendal {

// The degree sign of the display's character set.
constexpr char kDegreeSign = '\xF8';

using AngleText = std::array<char, 30>;

// The text of a latitude (LatitudeField) or longitude (LongitudeField): unpadded
// D°MM'SS.SSSS"H, or padded to two (latitude) or three (longitude) degree digits. Zero shows
// as N and E. Seconds that would show as 60.0000 count as the next minute; the minutes are not
// carried into the degrees.
AngleText angle_text(double radians, FieldKind kind, bool padded);

// Reads D°M'S.S"H as written by angle_text (fields not present read as 0, the letter as N).
// 0 with the angle in radians (S and W negative), or 1 with 0.0 when the angle lies beyond 90
// degrees for a latitude or 180 for a longitude.
int parse_angle(FieldKind kind, std::string_view text, double& value);

}  // namespace quendal
