// The handlers' bodies; the decoding is added with the user interface.
#include "quendal/receiver/sentence_handlers.h"

#include "quendal/receiver/receiver.h"

namespace quendal {

std::int16_t handle_alti(Receiver&) { return 0; }
std::int16_t handle_commnt(Receiver&) { return 0; }
std::int16_t handle_channel(Receiver&) { return 0; }
std::int16_t handle_dgpdat(Receiver&) { return 0; }
std::int16_t handle_dgps_mode(Receiver&) { return 0; }
std::int16_t handle_dgps_station(Receiver&) { return 0; }
std::int16_t handle_fixmod(Receiver&) { return 0; }
std::int16_t handle_gga(Receiver&) { return 0; }
std::int16_t handle_gpsdat(Receiver&) { return 0; }
std::int16_t handle_zda(Receiver&) { return 0; }
std::int16_t handle_ident(Receiver&) { return 0; }
std::int16_t handle_position(Receiver&) { return 0; }
std::int16_t handle_option(Receiver&) { return 0; }
std::int16_t handle_outmes(Receiver&) { return 0; }
std::int16_t handle_prange(Receiver&) { return 0; }
std::int16_t handle_prefll(Receiver&) { return 0; }
std::int16_t handle_station_position(Receiver&) { return 0; }
std::int16_t handle_svdsel(Receiver&) { return 0; }
std::int16_t handle_coordinate_type(Receiver&) { return 0; }
std::int16_t handle_status(Receiver&) { return 0; }
std::int16_t handle_radio(Receiver&) { return 0; }

}  // namespace quendal
