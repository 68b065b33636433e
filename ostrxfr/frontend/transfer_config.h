// The serial-port settings and the speeds they index.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace ostrxfr {

// Serial-port settings; the member order is also the layout of OSTRXFR.CFG.
struct TransferConfig {
    std::int16_t port_index = 0;
    std::array<std::int16_t, 4> base_address{0x3F8, 0x2F8, 0x3E8, 0x2E8};
    std::array<std::int16_t, 4> irq_line{4, 3, 4, 3};
    std::int16_t speed_index = 5;
};

// Speed index -> the text /BAUD= accepts and reports print.
constexpr std::array<std::string_view, 6> kSpeedTexts{"1200", "2400", "4800", "9600", "19200", "38400"};

}  // namespace ostrxfr
