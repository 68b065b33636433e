// The reference-position screen: the known position of the antenna (latitude, longitude,
// height), sent to the receiver with Enter, and the receiver's altitude, sent as soon as it
// is changed.
#pragma once
#include <string>

namespace quendal {

struct ScreenContext;

void reference_position_screen(ScreenContext& app);

// The altitude field's validator: sends the new altitude (metres) when it differs from the
// stored one by more than 0.00001. Always 1: the form keeps what was entered.
int altitude_changed(ScreenContext& app, double metres);

// The reference-position command for a latitude and longitude in radians and a height in metres.
std::string reference_position_command(double latitude, double longitude, double height);

// Changes of the altitude up to this much are not sent.
constexpr double kAltitudeTolerance = 0.00001;

}  // namespace quendal
