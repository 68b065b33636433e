// The differential screen: the reference station the receiver listens to (number, UHF
// frequency, data rate), reprogrammed at once on every accepted change, and the state of the
// receiver's radio.
#pragma once
#include <cstdint>

namespace quendal {

struct ScreenContext;

void differential_screen(ScreenContext& app);
// Shows the receiver's last radio sentence while the screen is in front.
void show_radio_status(ScreenContext& app);

// Sends the differential mode off, the station record and the mode with the station, framed
// by the wait notice; stops at the first failure and shows message 115. 0 when all went out,
// else the code of the first that failed.
std::int16_t send_station_setup(ScreenContext& app);

// Validators of the three fields: 1 accepts, 0 refuses.
int station_changed(ScreenContext& app, int number);
int frequency_changed(ScreenContext& app, double megahertz);
int rate_changed(ScreenContext& app, int choice);

// The station number, frequency and step limits.
constexpr int kStationHighest = 99;
constexpr int kStationLowest = 0;
constexpr double kFrequencyHighestHz = 470000000.0;
constexpr double kFrequencyLowestHz = 400000000.0;
constexpr double kFrequencyStepHz = 12500.0;

}  // namespace quendal
