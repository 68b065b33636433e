// The status column at the right edge (x 227 to 238, y 9 to 63): fix letter or status
// number, satellite count, radio reception and supply level, with their alarms. Drawn once
// by the start-up sequence, then kept current by the sentence handlers and the watchdog.
#pragma once
#include <cstdint>

#include "pc/video.h"

namespace quendal {

struct UiContext;

struct StatusColumnState {
    std::int16_t shown_satellites = -1;  // nothing shown yet
    std::int16_t shown_supply = -1;      // tenths of a volt
    std::int16_t supply_alarm_latched = 0;
    std::int16_t supply_alarm_busy = 0;
    std::int16_t shown_radio_ok = -1;
    std::int16_t shown_radio_level = -1;
    std::int16_t radio_alarm_latched = 0;
};

// Where the indicators sit.
constexpr int kColumnX = 227;
constexpr int kLetterY = 11;
constexpr int kNumberY = 9;
constexpr int kSatelliteY = 21;
constexpr int kSatelliteCountY = 32;
constexpr int kRadioY = 42;
constexpr int kBatteryY = 59;

// The column's pictures.
const pc::Image& satellite_image();  // 10 x 10
const pc::Image& radio_image();      // 11 x 13, the level bar fills its box
const pc::Image& battery_image();    // 12 x 5, the supply bar fills its body

void draw_status_column(UiContext& app);
void show_mode_letter(UiContext& app, int fix_valid, int position_type, int differential_satellites);
void show_status_number(UiContext& app, int n);
void show_satellites_and_supply(UiContext& app, int satellites, int supply_tenths);
void show_radio_level(UiContext& app, int reception_ok, int level_db);

// A number of at most two digits in the column's 12 x 8 cell at y.
void draw_two_digits(UiContext& app, int y, int n);

}  // namespace quendal
