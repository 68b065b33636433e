// Which handler a sentence goes to.
#include "quendal/receiver/dispatcher.h"

#include <array>

namespace quendal {

namespace {

using K = SentenceKind;
// Rows that share a first letter test the same position for different letters, and the two DGPS
// rows differ in field 0, so no sentence fits two rows and their order does not matter. A new row
// must keep this up, or the earlier of two matches hides the later. The array size must follow the
// number of rows: too small does not compile, too large leaves a zeroed row at the end.
constexpr std::array<SentenceRoute, 21> kRoutes{{
    // keyword        fields  first pos letter field 0  kind            handler       result
    // $PKVR,ALTI,0,152.300
    // clang-format off
    {"ALTI",           2, 'A', 2, 'L', 0,   K::kAlti,            handle_alti,             false},
    // $PKVR,COMMNT,0,1,CONFIG PALMTOP QUENDAL2
    {"COMMNT",         3, 'C', 3, 'M', 0,   K::kCommnt,          handle_commnt,           false},
    // $PKVR,CHN,1,8,36.6,72.5,1,4,39
    {"CHN",            7, 'C', 3, 'N', 0,   K::kChannel,         handle_channel,          false},
    // $PKVR,DGPDAT,1,N,0
    {"DGPDAT",         2, 'D', 4, 'D', 0,   K::kDgpdat,          handle_dgpdat,           false},
    // $PKVR,DGPS,MODE,1,D,R,5,,,5
    {"DGPS,MODE",      4, 'D', 4, 'S', 'M', K::kDgpsMode,        handle_dgps_mode,        false},
    // $PKVR,DGPS,STATION, 5,GN,4716.00000,N,129.00000,W,UHF,444.5500,,,,4800,GN
    {"DGPS,STATION",  14, 'D', 4, 'S', 'S', K::kDgpsStation,     handle_dgps_station,     false},
    // $PKVR,FIXMOD,3,1,0
    {"FIXMOD",         3, 'F', 0, 0,   0,   K::kFixmod,          handle_fixmod,           false},
    // $GPGGA,161718.00,4706.1716,N,01253.8368,W,1,08,1.2,152.3,M,47.9,M,,
    {"GPGGA",         14, 'G', 3, 'G', 0,   K::kGga,             handle_gga,              false},
    // $PKVR,GPSDAT,1,N,0,0,0,0
    {"GPSDAT",         2, 'G', 3, 'S', 0,   K::kGpsdat,          handle_gpsdat,           false},
    // $GPZDA,161717.00,25,12,2026,0,0
    {"GPZDA",          6, 'G', 3, 'Z', 0,   K::kZda,             handle_zda,              true},
    // $PKVR,IDENT,6,1,MOD,4102
    {"IDENT",          4, 'I', 2, 'D', 0,   K::kIdent,           handle_ident,            true},
    // $PKVR,LGP,0.822100047,-0.225100047,152.300,1.200,1.400,2.500
    {"LGP",            6, 'L', 2, 'G', 0,   K::kPosition,        handle_position,         false},
    // $PKVR,OPTION,8,DGPS,1
    {"OPTION",         3, 'O', 4, 'I', 0,   K::kOption,          handle_option,           true},
    // $PKVR,OUTMES,3,A,1,10,1,2,9,13
    {"OUTMES",         4, 'O', 4, 'M', 0,   K::kOutmes,          handle_outmes,           false},
    // $PKVR,PRANGE,1,N,0
    {"PRANGE",         2, 'P', 5, 'G', 0,   K::kPrange,          handle_prange,           false},
    // $PKVR,PREFLL,0,4706.171620,N,1253.836798,W,152.300
    {"PREFLL",         6, 'P', 5, 'L', 0,   K::kPrefll,          handle_prefll,           false},
    // $PKVR,SPA,0.822500047,-0.224400047,152.300,1234.500,3
    {"SPA",            5, 'S', 3, 'A', 0,   K::kStationPosition, handle_station_position, false},
    // $PKVR,SVDSEL,2,5,17
    {"SVDSEL",         1, 'S', 3, 'D', 0,   K::kSvdsel,          handle_svdsel,           false},
    // $PKVR,TYP,0,1
    {"TYP",            2, 'T', 2, 'Y', 0,   K::kCoordinateType,  handle_coordinate_type,  false},
    // $PKVR,UBS,12.4,1,0,8,0,0,0,0,0,0
    {"UBS",           10, 'U', 2, 'B', 0,   K::kStatus,          handle_status,           false},
    // $PKVR,UHF,-95,12.1,2
    {"UHF",            3, 'U', 2, 'H', 0,   K::kRadio,           handle_radio,            false},
    // clang-format on
}};

// Positions count from 1, so position 3 of "GPZDA" is 'Z'. A keyword that is too short yields NUL,
// which no row asks for, and the row is passed over.
char letter_at(std::string_view s, int position) {
    return position >= 1 && static_cast<std::size_t>(position) <= s.size() ? s[position - 1] : '\0';
}

// The letter tests were made for one receiver, whose only standard sentences were GGA and ZDA.
// Other receivers send GSA, GSV, GLL, GST, ... whose third letter is G too: a standard sentence
// (talker and type, "GNGSV") takes the GGA or ZDA route only when its type is that route's.
bool same_standard_type(std::string_view route_keyword, std::string_view keyword) {
    const auto standard = [](std::string_view k) { return k.size() == 5 && k[0] == 'G'; };
    if (!standard(route_keyword) || !standard(keyword)) return true;
    return keyword.substr(2) == route_keyword.substr(2);
}

}  // namespace

std::span<const SentenceRoute> sentence_routes() { return kRoutes; }

const SentenceRoute* find_route(std::span<const SentenceRoute> routes, std::string_view keyword,
                                std::string_view field0) {
    if (keyword.empty()) return nullptr;
    for (const SentenceRoute& r : routes) {
        if (r.first != keyword[0]) continue;
        if (r.position != 0 && letter_at(keyword, r.position) != r.letter) continue;
        if (!same_standard_type(r.keyword, keyword)) continue;
        if (r.field0 != 0 && (field0.empty() || field0[0] != r.field0)) continue;
        return &r;
    }
    return nullptr;
}

}  // namespace quendal
