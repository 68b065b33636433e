// Everything the receiver last reported and everything start-up learned about it.
// Positions are radians (negative south and west) and metres; frequencies are Hz.
#pragma once
#include <array>
#include <cstdint>

namespace quendal {

// A differential reference station.
struct StationRecord {
    std::int16_t number = 0;
    double frequency = 0.0;      // Hz
    std::int16_t rate = 0;       // 1200 or 4800
    std::array<char, 4> text{};  // at most 3 characters
};

// The station record's values before a DGPS STATION reply is decoded.
constexpr StationRecord station_record_start() { return StationRecord{0, 444550000.0, 4800, {'G', 'N', '\0', '\0'}}; }

// A geodesy set as the receiver's geodesy sentences describe it.
struct GeodesySet {
    std::array<char, 12> datum_name{};  // at most 11 characters
    double a = 0.0;                     // semi-major axis
    double inverse_flattening = 0.0;    // 1/F
    double s = 0.0;
    char ellipsoid_end = '\0';
    double dx = 0.0, dy = 0.0, dz = 0.0;
    char shift_end = '\0';
    double ax = 0.0, ay = 0.0, az = 0.0;
    char rotation_end = '\0';
    std::int16_t projection_type = 0;        // 0: latitude and longitude; 1..6 a projection
    std::array<char, 14> projection_name{};  // at most 13 characters
    double eori = 0.0;
    double nori = 0.0;
    double gori = 0.0;
    double lori = 0.0;   // or LatN for projection type 3
    double ko = 0.0;     // or Lref for projection type 3
    double lat_s = 0.0;  // LatS for type 3, Skew for types 4 and 5
    std::int16_t origin_letter = 0;
    std::int16_t origin_number = 0;
    std::int16_t projection_last = 0;
};

// The built-in WGS 84 set.
constexpr GeodesySet wgs84_geodesy() {
    GeodesySet g{};
    g.datum_name = {'W', 'G', 'S', '8', '4'};
    g.a = 6378137.0;
    g.inverse_flattening = 298.257223563;
    g.s = 1.0;
    g.ellipsoid_end = '1';
    g.shift_end = '1';
    g.rotation_end = 'e';
    g.projection_type = 0;
    g.projection_name = {'L', 'a', 't', '-', 'L', 'o', 'n', 'g'};
    g.origin_letter = 100;
    g.origin_number = 49;
    return g;
}

// The seven values of one per-channel tracking sentence.
struct ChannelRecord {
    std::int16_t channel = 0;    // 1 to 16
    std::int16_t satellite = 0;  // 0: none
    float elevation = 0.0f;      // degrees
    float azimuth = 0.0f;        // degrees
    std::int16_t rising = 0;     // 1 rising, 0 setting
    std::int16_t state = 0;      // 0 to 5
    std::int16_t level = 0;      // dB
};

// The receiver's position fix and its deviations (radians or grid metres, metres).
struct PositionFix {
    double north = 0.0, east = 0.0, height = 0.0;
    double east_deviation = 0.0, north_deviation = 0.0, vertical_deviation = 0.0;
};

// A reference station's position as the receiver reports it.
struct StationPosition {
    double north = 0.0, east = 0.0, height = 0.0;  // radians or grid metres, metres
    double distance = 0.0;                         // metres
    std::int16_t count = 0;
};

struct IdentEntry {
    std::array<char, 5> name{};    // at most 4 characters
    std::array<char, 13> value{};  // at most 12 characters
};

struct OutmesReply {
    std::int16_t number = 0;
    char port = 'N';
    std::int16_t output_on = 0;      // 1: output on
    std::int16_t period_tenths = 1;  // period in tenths of a second
    std::array<std::int16_t, 10> codes{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct DgpsMode {
    char mode = 'N';
    char source = ' ';
    std::int16_t station_a = 0;
    std::int16_t station_b = 0;
    // The two further values of an emitting station's reply (not shown anywhere).
    std::int16_t emitter_extra_a = 1;
    std::int16_t emitter_extra_b = 1;
};

struct ReceiverState {
    // Identification and options.
    std::int16_t ident_count = 0;
    std::array<IdentEntry, 12> ident_entries{};
    std::array<std::int16_t, 9> option_present{};  // index 1..8
    std::int16_t has_cm00 = 0, has_cm08 = 0, has_uc = 0, has_euhf = 0, has_ruhf = 0;
    std::int16_t radio_type = 0;  // 0 EUHF, 1 RUHF, 2 none
    std::array<char, 50> model_family{};
    std::array<char, 50> model_label{};

    // Standard sentences.
    float utc_value = 0.0f;
    std::int16_t zda_day = 0, zda_month = 0, zda_year = 0;
    std::int16_t zone_hours = 0, zone_minutes = 0;
    std::array<std::array<char, 30>, 5> gga_text{};  // the GGA sentence as the five view lines
    ChannelRecord channel{};                         // the last tracking sentence

    // Receiver status.
    double status_voltage = 0.0;
    std::int16_t status_fix_valid = 0;      // 0: no fix
    std::int16_t status_position_type = 0;  // which fix: 0 GPS, others as the position screen names them
    std::int16_t status_satellites = 0;
    std::int16_t status_differential_satellites = 0;
    std::int16_t status_choice = 0;  // the satellite count the status column shows
    std::int16_t supply_tenths = 0;  // the supply voltage in tenths of a volt
    std::int16_t fix_letter_state = -1;
    std::int32_t last_status_ms = 0;
    std::int16_t status_alarm = 0;
    std::int16_t watchdog_on = 0;
    std::int16_t radio_level = -118;
    double radio_real = 0.0;
    std::int16_t radio_age = 10;
    std::int16_t radio_ok = 0;

    // Configuration replies.
    double altitude = 0.0;
    std::int16_t fix_mode = 0;
    std::array<char, 150> comment_text{};
    char gpsdat_state = 'N', prange_state = 'N', dgpdat_state = 'N';
    OutmesReply outmes_reply{};
    DgpsMode dgps_mode{};
    StationRecord dgps_station_reply{};
    StationRecord dgps_station{};
    double ref_reply_lat = 0.0, ref_reply_lon = 0.0, ref_reply_height = 0.0;
    std::array<double, 3> reference_position{};
    std::array<std::int16_t, 8> svdsel_list{};
    std::int16_t coordinate_type = 0;  // 4, 5, 6: angular
    StationPosition station_position{};
    PositionFix position_fix{};
    GeodesySet current_geodesy{};
};

}  // namespace quendal

namespace quendal {

// What the radio type says about the receiver.
constexpr bool is_reference_station(const ReceiverState& s) { return s.radio_type == 0; }
// Rovers (radio types 1 and 2) show a fix-mode letter in the status column and have the
// position screen.
constexpr bool is_rover(const ReceiverState& s) { return s.radio_type == 1 || s.radio_type == 2; }
// A rover with a radio that receives corrections (radio type 1).
constexpr bool has_receiving_radio(const ReceiverState& s) { return s.radio_type == 1; }

}  // namespace quendal
