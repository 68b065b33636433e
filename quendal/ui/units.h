// The units numbers are shown in, and the conversion between stored and shown values.
// Values are stored in metres, radians and metres per second.
#pragma once
#include <array>
#include <cstdint>

namespace quendal {

// What unit a number field is shown in.
using UnitCategory = std::int16_t;
constexpr UnitCategory kUnitNone = 0;
constexpr UnitCategory kUnitMegahertz = 1;  // "MHz", no conversion
constexpr UnitCategory kUnitDistance = 2;
constexpr UnitCategory kUnitAngle = 3;
constexpr UnitCategory kUnitSeconds = 4;  // "s", no conversion
constexpr UnitCategory kUnitSpeed = 5;

// One entry of a unit table: shown = stored x factor.
struct UnitEntry {
    double factor;
    const char* name;
};

inline constexpr std::array<UnitEntry, 4> kDistanceUnits{
    {{1.0, "m"}, {1.0, "m"}, {0.304799999, "ft"}, {0.304797265, "ft"}}};
inline constexpr std::array<UnitEntry, 4> kAngleUnits{
    {{57.29577951308238, "deg"}, {63.6619772367582, "gra"}, {1.0, "rad"}, {0.01591549430918955, "\""}}};
inline constexpr std::array<UnitEntry, 1> kSpeedUnits{{{1.0, "m/s"}}};

// The selected entry of each table.
struct UnitSelections {
    std::int16_t distance = 1;  // metres
    std::int16_t angle = 0;     // degrees
    std::int16_t speed = 0;     // metres per second
};

// The selections the program ships with; nothing in the program changes them.
inline constexpr UnitSelections kShippedUnits{};

// True for the categories whose values are converted (distance, angle, speed).
bool unit_converts(UnitCategory category);
// The selected entry's factor for a converting category, else 1.0. A selection outside its
// table counts as the table's first entry.
double unit_factor(UnitCategory category, const UnitSelections& units = kShippedUnits);
// The unit text shown after a value ("" for none).
const char* unit_text(UnitCategory category, const UnitSelections& units = kShippedUnits);
// Stored value to shown value, and an entered number back to a stored value.
double shown_value(double stored, UnitCategory category, const UnitSelections& units = kShippedUnits);
double stored_value(double entered, UnitCategory category, const UnitSelections& units = kShippedUnits);

}  // namespace quendal
