// The date-and-time screen: the receiver's zone offset, the handheld's local time and date,
// and UTC, with the operator's changes sent to the receiver as ZDA sentences.
#pragma once
#include <cstdint>
#include <string>

namespace quendal {

struct ScreenContext;

void date_time_screen(ScreenContext& app);

// Redraws the zone, local time, date and UTC; the screen no longer awaits a reply.
void show_zone_date_time(ScreenContext& app);
// Redraws the local time and, unless a reply is awaited, UTC.
void refresh_clock(ScreenContext& app);

// The zone as one signed number of minutes (the minutes take the sign of the hours), and back.
std::int16_t zone_to_minutes(int zone_hours, int zone_minutes);
struct ZoneSplit {
    int hours = 0;
    int minutes = 0;  // 0 to 59
};
ZoneSplit split_zone_minutes(int minutes);
// "%+03d:%02d   " of a zone.
std::string zone_text(int hours, int minutes);

// UTC now from the DOS time and the receiver's zone: "hh:mm:ss" or "--:--:--", and
// "hhmmss.00" or "000000.00".
std::string utc_clock_text(ScreenContext& app);
std::string utc_zda_time_now(ScreenContext& app);

// The operator's changes. Each draws the new value, sends it and asks for the receiver's
// answer (at once or after four seconds); 1 when what had to go out went out.
int set_zone(ScreenContext& app, int minutes);
int set_date(ScreenContext& app, const char* text);      // "DD/MM/YY"
int set_time(ScreenContext& app, std::int32_t seconds);  // new local seconds of the day

}  // namespace quendal
