// What an operator types into the line editor, as Enter converts it: every field kind and
// unit, parse_angle for latitudes and longitudes, and the angle's text read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "quendal/ui/angle_text.h"
#include "quendal/ui/field_kinds.h"
#include "quendal/ui/line_editor.h"
#include "quendal/ui/units.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // First byte: the maximum length the editor allows (1-29 and a few beyond).
    const int maximum = data[0] % 34;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    for (int k = 0; k <= 14; ++k) {
        for (quendal::UnitCategory unit = quendal::kUnitNone; unit <= quendal::kUnitSpeed; ++unit) {
            quendal::FieldValue value{};
            quendal::convert_entry(static_cast<quendal::FieldKind>(k), text, maximum, unit, value);
            if (std::memchr(value.text.data(), '\0', value.text.size()) == nullptr) std::abort();
        }
    }
    for (quendal::FieldKind kind : {quendal::FieldKind::LatitudeField, quendal::FieldKind::LongitudeField}) {
        double radians = 0.0;
        if (quendal::parse_angle(kind, text, radians) == 0 && std::isfinite(radians)) {
            const quendal::AngleText shown = quendal::angle_text(radians, kind, data[0] & 1);
            if (std::memchr(shown.data(), '\0', shown.size()) == nullptr) std::abort();
            double again = 0.0;
            quendal::parse_angle(kind, std::string_view(shown.data()), again);
        }
    }
    return 0;
}
