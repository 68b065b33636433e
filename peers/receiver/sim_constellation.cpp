// The moving sky of the simulated receiver.
#include "peers/receiver/sim_constellation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace peers::receiver {

namespace {

// Each satellite's own period and phase, so passes overlap unevenly.
std::int64_t period_of(int satellite) { return 3000 + 113 * satellite; }
// Satellite 1 is 977 s into its 3113 s period at time 0, satellite 2 is 1954 s into 3226 s.
std::int64_t phase_of(int satellite) { return 977 * satellite; }

}  // namespace

// The clamp keeps each channel index within the fixed array slots_.
Constellation::Constellation(int channels) : channels_(std::clamp(channels, 0, kMaxChannels)) {}

// A sine around -15 degrees: 60 at a quarter of the period, -90 at three quarters.
double Constellation::elevation_of(int satellite, std::int64_t t) {
    const std::int64_t p = period_of(satellite);
    // x is the fraction of the period gone, from 0 up to but not including 1. Adding p and taking
    // the remainder again keeps it positive for a negative time, since % follows the sign of its
    // left operand.
    const double x = static_cast<double>(((t + phase_of(satellite)) % p + p) % p) / static_cast<double>(p);
    return 75.0 * std::sin(2.0 * std::numbers::pi * x) - 15.0;
}

double Constellation::azimuth_of(int satellite, std::int64_t t) {
    const std::int64_t p = period_of(satellite);
    const double x = static_cast<double>(((t + phase_of(satellite)) % p + p) % p) / static_cast<double>(p);
    // Half a turn per period. The jump back at the period's end goes unseen, because the elevation
    // is then -15 degrees.
    return std::fmod(satellite * 41.0 + x * 180.0, 360.0);
}

int Constellation::channel_of(int satellite) const {
    for (int c = 0; c < channels_; ++c)
        if (slots_[static_cast<std::size_t>(c)].satellite == satellite) return c;
    return -1;
}

// Fills the channels afresh, lowest satellite first. The start times are set back by
// kAcquireSeconds, so these satellites count as acquired at once.
void Constellation::rebuild(std::int64_t t) {
    slots_ = {};
    int c = 0;
    for (int s = 1; s <= kSatellites && c < channels_; ++s)
        if (elevation_of(s, t) > kViewElevation) slots_[static_cast<std::size_t>(c++)] = {s, t - kAcquireSeconds};
    now_ = t;
}

// Moves on by one second. Setting comes before rising, so a channel freed in this second can be
// taken in the same one.
void Constellation::step(std::int64_t t) {
    // Setting satellites free their channels.
    for (int c = 0; c < channels_; ++c) {
        Slot& slot = slots_[static_cast<std::size_t>(c)];
        if (slot.satellite != 0 && elevation_of(slot.satellite, t) <= kViewElevation) slot = {};
    }
    // Rising satellites take the first free channel, lowest satellite number first.
    for (int s = 1; s <= kSatellites; ++s) {
        // A satellite that finds no free channel is not remembered; it is simply tried again in
        // the next step.
        if (elevation_of(s, t) <= kViewElevation || channel_of(s) >= 0) continue;
        for (int c = 0; c < channels_; ++c) {
            Slot& slot = slots_[static_cast<std::size_t>(c)];
            if (slot.satellite == 0) {
                slot = {s, t};
                break;
            }
        }
    }
    // Handover: the highest busy channel to the lowest free one below it.
    if (t % kHandoverPeriod == kHandoverPeriod / 2) {
        // Reached when t leaves 300 on division by 600: at 300, 900, 1500 and so on.
        int high = -1, low = -1;
        for (int c = channels_ - 1; c >= 0 && high < 0; --c)
            if (slots_[static_cast<std::size_t>(c)].satellite != 0) high = c;
        for (int c = 0; c < high && low < 0; ++c)
            if (slots_[static_cast<std::size_t>(c)].satellite == 0) low = c;
        if (high >= 0 && low >= 0) {
            // The whole slot moves, start time included, so the satellite does not begin searching
            // again on its new channel.
            slots_[static_cast<std::size_t>(low)] = slots_[static_cast<std::size_t>(high)];
            slots_[static_cast<std::size_t>(high)] = {};
        }
    }
    now_ = t;
}

void Constellation::advance_to(std::int64_t t, std::span<const int> deselected) {
    deselected_ = {};
    for (const int s : deselected)
        if (s >= 1 && s <= kSatellites) deselected_[static_cast<std::size_t>(s)] = true;
    // Channel assignments depend on what happened before, so time normally advances second by
    // second. The first call, a step back or a jump of more than an hour starts afresh instead.
    if (!started_ || t < now_ || t - now_ > 3600) {
        started_ = true;
        rebuild(t);
        return;
    }
    while (now_ < t) step(now_ + 1);
}

SimChannel Constellation::report(int channel) const {
    SimChannel r;
    if (channel < 1 || channel > channels_) return r;
    const Slot& slot = slots_[static_cast<std::size_t>(channel - 1)];
    const int satellite = slot.satellite;
    const std::int64_t since = slot.since;
    if (satellite == 0) return r;
    r.satellite = satellite;
    r.elevation = std::round(elevation_of(satellite, now_) * 10.0) / 10.0;
    r.azimuth = std::round(azimuth_of(satellite, now_) * 10.0) / 10.0;
    // Compares unrounded elevations one second apart; the rounded ones would often be equal.
    r.rising = elevation_of(satellite, now_ + 1) > elevation_of(satellite, now_) ? 1 : 0;
    const std::int64_t held = now_ - since;
    // Deselection outranks the rest. Otherwise the time on the channel decides: under 4 s
    // searching, under 20 s acquiring, and after that the rounded elevation against the mask, so
    // 4.96 counts as 5.0 and is in use.
    if (deselected_[static_cast<std::size_t>(satellite)]) r.state = 5;
    else if (held < kSearchSeconds) r.state = 2;
    else if (held < kAcquireSeconds) r.state = 1;
    else if (r.elevation < kMaskElevation) r.state = 3;
    else r.state = 4;
    // One dB for each 3 degrees above the horizon: 30 at or below it, 50 at the peak of 60
    // degrees.
    r.level = r.state == 2 ? 0 : 30 + static_cast<int>(std::max(0.0, r.elevation) / 3.0);
    return r;
}

int Constellation::in_use() const {
    int n = 0;
    for (int c = 1; c <= channels_; ++c) n += report(c).state == 4 ? 1 : 0;
    return n;
}

}  // namespace peers::receiver
