// Unit tables and conversions.
#include "quendal/ui/units.h"

#include <span>

namespace quendal {

namespace {

// Converts numbers between stored and shown units and supplies the unit text. Each conversion
// finds its table entry through one lookup, which returns null for a category without a table; the
// callers turn that into factor 1.0 or an empty text.
const UnitEntry* selected_entry(UnitCategory category, const UnitSelections& units) {
    auto pick = [](std::span<const UnitEntry> table, std::int16_t index) {
        if (index < 0 || static_cast<std::size_t>(index) >= table.size()) index = 0;
        return &table[static_cast<std::size_t>(index)];
    };
    switch (category) {
    case kUnitDistance: return pick(kDistanceUnits, units.distance);
    case kUnitAngle: return pick(kAngleUnits, units.angle);
    case kUnitSpeed: return pick(kSpeedUnits, units.speed);
    default: return nullptr;
    }
}

}  // namespace

bool unit_converts(UnitCategory category) {
    return category == kUnitDistance || category == kUnitAngle || category == kUnitSpeed;
}

double unit_factor(UnitCategory category, const UnitSelections& units) {
    const UnitEntry* entry = selected_entry(category, units);
    return entry ? entry->factor : 1.0;
}

const char* unit_text(UnitCategory category, const UnitSelections& units) {
    // Megahertz and seconds have a text but no table, so they are answered before the lookup.
    if (category == kUnitMegahertz) return "MHz";
    if (category == kUnitSeconds) return "s";
    const UnitEntry* entry = selected_entry(category, units);
    return entry ? entry->name : "";
}

double shown_value(double stored, UnitCategory category, const UnitSelections& units) {
    return stored * unit_factor(category, units);
}

double stored_value(double entered, UnitCategory category, const UnitSelections& units) {
    // Undoes shown_value with the same selections: in degrees, a stored 1.5708 shows as about 90,
    // and entering 90 stores about 1.5708.
    return entered / unit_factor(category, units);
}

}  // namespace quendal
