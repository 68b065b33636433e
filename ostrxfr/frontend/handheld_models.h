// The handhelds the link software image can be downloaded to, and each one's image file.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace ostrxfr {

struct HandheldModel {
    std::int16_t number;
    std::string_view name;
    std::string_view image_file;
};
constexpr std::array<HandheldModel, 4> kHandheldModels{{
    {1, "PX4", "T16PX4.BIN"},
    {2, "Tolven16", "T16PX4.BIN"},
    {3, "Tolven", "TOLVEN.BIN"},
    {4, "Kirra", "KIRRA.BIN"},
}};

}  // namespace ostrxfr
