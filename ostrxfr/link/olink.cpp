// Serial link driver and frame layer (being filled in).
#include "ostrxfr/link/olink.h"

#include "pc/machine.h"

namespace ostrxfr {

Olink::~Olink() = default;

std::int16_t olink_open(Olink&, std::uint16_t, std::uint16_t) { return kOlinkNoUart; }
std::int16_t olink_close(Olink&) { return kOlinkNotOpen; }
std::int16_t olink_set_speed(Olink&, std::uint16_t, std::uint16_t) { return kOlinkSpeedRefused; }
std::int16_t olink_probe(Olink&) { return kOlinkNoAnswer; }
std::int16_t olink_swap_critical_handler(Olink&) { return 0; }
std::uint8_t critical_error_answer(std::uint8_t info) { return (info & 0x88) ? 3 : 2; }
std::optional<std::uint8_t> read_byte(Olink&, std::uint16_t) { return std::nullopt; }
bool send_byte(Olink&, std::uint8_t, std::uint16_t) { return false; }
bool send_raw(Olink&, std::span<const std::uint8_t>, std::uint8_t*) { return false; }
bool send_frame(Olink&, std::span<const std::uint8_t>) { return false; }
bool receive_frame(Olink&, std::span<std::uint8_t>, std::uint16_t& length) { length = 0; return false; }
bool receive_final_frame(Olink&, std::span<std::uint8_t>, std::uint16_t& length) { length = 0; return false; }

}  // namespace ostrxfr
