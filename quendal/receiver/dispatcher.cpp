#include "quendal/receiver/dispatcher.h"

#include <array>

namespace quendal {

namespace {

using K = SentenceKind;
constexpr std::array<SentenceRoute, 21> kRoutes{{
    // first  pos  letter  field 0   kind                    handler                  result
    {'A', 2, 'L', 0,   K::kAlti,            handle_alti,             false},
    {'C', 3, 'M', 0,   K::kCommnt,          handle_commnt,           false},
    {'C', 3, 'N', 0,   K::kChannel,         handle_channel,          false},
    {'D', 4, 'D', 0,   K::kDgpdat,          handle_dgpdat,           false},
    {'D', 4, 'S', 'M', K::kDgpsMode,        handle_dgps_mode,        false},
    {'D', 4, 'S', 'S', K::kDgpsStation,     handle_dgps_station,     false},
    {'F', 0, 0,   0,   K::kFixmod,          handle_fixmod,           false},
    {'G', 3, 'G', 0,   K::kGga,             handle_gga,              false},
    {'G', 3, 'S', 0,   K::kGpsdat,          handle_gpsdat,           false},
    {'G', 3, 'Z', 0,   K::kZda,             handle_zda,              true},
    {'I', 2, 'D', 0,   K::kIdent,           handle_ident,            true},
    {'L', 2, 'G', 0,   K::kPosition,        handle_position,         false},
    {'O', 4, 'I', 0,   K::kOption,          handle_option,           true},
    {'O', 4, 'M', 0,   K::kOutmes,          handle_outmes,           false},
    {'P', 5, 'G', 0,   K::kPrange,          handle_prange,           false},
    {'P', 5, 'L', 0,   K::kPrefll,          handle_prefll,           false},
    {'S', 3, 'A', 0,   K::kStationPosition, handle_station_position, false},
    {'S', 3, 'D', 0,   K::kSvdsel,          handle_svdsel,           false},
    {'T', 2, 'Y', 0,   K::kCoordinateType,  handle_coordinate_type,  false},
    {'U', 2, 'B', 0,   K::kStatus,          handle_status,           false},
    {'U', 2, 'H', 0,   K::kRadio,           handle_radio,            false},
}};

char letter_at(std::string_view s, int position) {
    return position >= 1 && static_cast<std::size_t>(position) <= s.size() ? s[position - 1] : '\0';
}

}  // namespace

std::span<const SentenceRoute> sentence_routes() { return kRoutes; }

const SentenceRoute* find_route(std::span<const SentenceRoute> routes, std::string_view keyword,
                                std::string_view field0) {
    if (keyword.empty()) return nullptr;
    for (const SentenceRoute& r : routes) {
        if (r.first != keyword[0]) continue;
        if (r.position != 0 && letter_at(keyword, r.position) != r.letter) continue;
        if (r.field0 != 0 && (field0.empty() || field0[0] != r.field0)) continue;
        return &r;
    }
    return nullptr;
}

}  // namespace quendal
