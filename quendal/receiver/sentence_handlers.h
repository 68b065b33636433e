// One handler per sentence kind: decodes the parse area into the receiver state. ZDA, IDENT
// and OPTION return 0 or 100; the others 0. A sentence whose handler returns 0 is reported to
// the receiver's listener.
#pragma once
#include <cstdint>

namespace quendal {

class Receiver;

using SentenceHandler = std::int16_t (*)(Receiver&);

std::int16_t handle_alti(Receiver& rx);
std::int16_t handle_commnt(Receiver& rx);
std::int16_t handle_channel(Receiver& rx);
std::int16_t handle_dgpdat(Receiver& rx);
std::int16_t handle_dgps_mode(Receiver& rx);
std::int16_t handle_dgps_station(Receiver& rx);
std::int16_t handle_fixmod(Receiver& rx);
std::int16_t handle_gga(Receiver& rx);
std::int16_t handle_gpsdat(Receiver& rx);
std::int16_t handle_zda(Receiver& rx);
std::int16_t handle_ident(Receiver& rx);
std::int16_t handle_position(Receiver& rx);
std::int16_t handle_option(Receiver& rx);
std::int16_t handle_outmes(Receiver& rx);
std::int16_t handle_prange(Receiver& rx);
std::int16_t handle_prefll(Receiver& rx);
std::int16_t handle_station_position(Receiver& rx);
std::int16_t handle_svdsel(Receiver& rx);
std::int16_t handle_coordinate_type(Receiver& rx);
std::int16_t handle_status(Receiver& rx);
std::int16_t handle_radio(Receiver& rx);

}  // namespace quendal
