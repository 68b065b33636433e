// The sentences the simulated receiver sends: periodic outputs and query replies.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <string>

#include "peers/receiver/sim_receiver.h"
#include "peers/receiver/sim_text.h"

namespace peers::receiver {

namespace {

using text::format;
using text::to_nmea;

// Breaks the count down as UTC, so the host's time zone never shows. gmtime_r fills this local tm
// rather than a shared static one.
std::tm utc_fields(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

}  // namespace

std::int64_t SimReceiver::utc_now() const { return config_.utc_start + settings_.utc_offset_s + now_ms_ / 1000; }

bool SimReceiver::radio_usable() const {
    // Both limits are inclusive: an age of 8 s at -118 dB still counts, 9 s or -119 dB does not.
    return config_.radio_type != 2 && config_.radio_age <= 8 && config_.radio_level >= -118;
}

std::string SimReceiver::status_sentence() const {
    const int sats = config_.moving_constellation ? sky_in_use() : std::max(0, std::min(config_.satellites, 16));
    const int fix = sats >= 4 ? 1 : 0;
    const int diff = fix && settings_.dgps_mode == 'D' && radio_usable() ? 1 : 0;
    const double volts = config_.supply_voltage + (config_.varying && (now_ms_ / 1000) % 2 ? 0.1 : 0.0);
    return format("$PKVR,UBS,%.1f,%d,%d,%d,%d,0,0,0,0,0", volts, fix, diff, sats, diff ? sats : 0);
}

std::string SimReceiver::radio_sentence() const {
    const int level = config_.radio_level + (config_.varying && (now_ms_ / 1000) % 2 ? -17 : 0);
    return format("$PKVR,UHF,%d,%.1f,%d", level, config_.radio_supply, config_.radio_age);
}

std::string SimReceiver::channel_sentence(int channel) const {
    if (sky_reports(channel)) return sky_channel_sentence(channel);
    const int sats = std::max(0, std::min(config_.satellites, 16));
    if (channel > sats) return format("$PKVR,CHN,%d,0,0.0,0.0,0,0,0", channel);
    const std::int64_t t = now_ms_ / 1000;
    const int prn = (channel * 7) % 32 + 1;
    const double phase = static_cast<double>((channel * 997 + t) % 7200) / 7200.0;  // two hours a pass
    const double elevation = 85.0 * std::sin(phase * std::numbers::pi);
    const double azimuth = std::fmod(channel * 47.0 + phase * 180.0, 360.0);
    const int rising = phase < 0.5 ? 1 : 0;
    bool deselected = false;
    for (int s : settings_.svdsel) deselected = deselected || s == prn;
    const int state = deselected ? 2 : elevation < 5.0 ? 1 : 4;
    const int level = 30 + static_cast<int>(elevation / 4.0);
    return format("$PKVR,CHN,%d,%d,%.1f,%.1f,%d,%d,%d", channel, prn, elevation, azimuth, rising, state, level);
}

std::string SimReceiver::position_sentence() const {
    // Swings by at most 2e-7 radians, a little over a metre of latitude, with a period of about
    // 6.3 minutes.
    const double wander = std::sin(static_cast<double>(now_ms_) / 60000.0) * 2e-7;
    return format("$PKVR,LGP,%.9f,%.9f,%.3f,%.3f,%.3f,%.3f", config_.latitude + wander, config_.longitude - wander,
                  config_.height, 1.2, 1.4, 2.5);
}

std::string SimReceiver::coordinate_type_sentence() const {
    return format("$PKVR,TYP,%d,%d", settings_.geodesy, config_.coordinate_type);
}

std::string SimReceiver::station_position_sentence() const {
    const int station = settings_.dgps_station_a;
    return format("$PKVR,SPA,%.9f,%.9f,%.3f,%.3f,%d", config_.latitude + 0.0004, config_.longitude + 0.0007,
                  config_.height - 12.0, 5321.4, station);
}

std::string SimReceiver::gga_sentence() const {
    const std::tm tm = utc_fields(utc_now());
    const int sats = std::max(0, std::min(config_.satellites, 16));
    const bool diff = settings_.dgps_mode == 'D' && radio_usable();
    const int quality = sats < 4 ? 0 : diff ? 2 : 1;
    const std::string age = diff ? format("%d", config_.radio_age) : std::string();
    const std::string station = diff ? format("%04d", settings_.dgps_station_a) : std::string();
    return format("$GPGGA,%02d%02d%02d.00,%09.4f,%c,%010.4f,%c,%d,%02d,1.2,%.1f,M,47.9,M,%s,%s", tm.tm_hour, tm.tm_min,
                  tm.tm_sec, to_nmea(config_.latitude), config_.latitude < 0 ? 'S' : 'N', to_nmea(config_.longitude),
                  config_.longitude < 0 ? 'W' : 'E', quality, sats, config_.height, age.c_str(), station.c_str());
}

std::string SimReceiver::zda_sentence(bool bad_date) const {
    const std::tm tm = utc_fields(utc_now());
    // tm counts months from 0 and years from 1900, hence the additions; month 13 is the
    // deliberately invalid date.
    return format("$GPZDA,%02d%02d%02d.00,%02d,%02d,%04d,%d,%d", tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_mday,
                  bad_date ? 13 : tm.tm_mon + 1, tm.tm_year + 1900, settings_.zone_hours, settings_.zone_minutes);
}

std::string SimReceiver::station_sentence(const SimStation& s) const {
    return format("$PKVR,DGPS,STATION,%2d,%s,4716.00000,N,129.00000,W,UHF,%.4f,,,,%d,%s", s.number, s.name.c_str(),
                  s.frequency_hz, s.rate, s.text.c_str());
}

std::string SimReceiver::outmes_sentence(int number) const {
    const auto it = settings_.outmes.find(number);
    // A slot that was never set is still answered, as switched off (-1) on port N with a period of
    // 10 tenths.
    if (it == settings_.outmes.end()) return format("$PKVR,OUTMES,%d,N,-1,10", number);
    const OutputMessage& m = it->second;
    std::string s = format("$PKVR,OUTMES,%d,%c,%d,%d", number, m.port, m.value, m.period_tenths);
    for (const std::string& c : m.codes) s += "," + c;
    return s;
}

}  // namespace peers::receiver
