// The sky the simulated receiver tracks when its constellation moves: 32 satellites on passes
// of about an hour, each rising, culminating and setting. Up to 16 channels: a satellite that
// comes into view takes the first free channel (or waits for one), one that sets frees its
// channel, and every ten minutes the satellite on the highest busy channel is handed over to
// a lower free one (in one sweep of the channels the new one reports it first, and the old
// one is idle). Everything follows from the time, so every run repeats.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace peers::receiver {

// One per-channel tracking report.
struct SimChannel {
    int satellite = 0;       // 0: the channel is idle
    double elevation = 0.0;  // degrees
    double azimuth = 0.0;    // degrees
    int rising = 0;          // 1 rising, 0 setting
    int state = 0;           // 0 idle, 1 acquiring, 2 searching, 3 tracked below the mask, 4 in use, 5 deselected
    int level = 0;           // dB
};

class Constellation {
public:
    static constexpr int kSatellites = 32;
    static constexpr int kMaxChannels = 16;
    static constexpr double kViewElevation = -3.0;  // in view above this
    static constexpr double kMaskElevation = 5.0;   // used for the fix above this
    static constexpr std::int64_t kSearchSeconds = 4;
    static constexpr std::int64_t kAcquireSeconds = 20;
    static constexpr std::int64_t kHandoverPeriod = 600;

    explicit Constellation(int channels = kMaxChannels);

    // Moves the sky to `t` seconds; deselected satellites are reported in state 5.
    void advance_to(std::int64_t t, std::span<const int> deselected);
    // Channel 1 to `channels()`; an idle report for any other.
    SimChannel report(int channel) const;
    int channels() const { return channels_; }
    int in_use() const;  // channels in state 4

    // The pass of one satellite (1 to 32) at time t.
    static double elevation_of(int satellite, std::int64_t t);
    static double azimuth_of(int satellite, std::int64_t t);

private:
    struct Slot {
        int satellite = 0;
        std::int64_t since = 0;  // when it took the channel
    };
    void rebuild(std::int64_t t);
    void step(std::int64_t t);
    int channel_of(int satellite) const;  // 0-based, -1 none

    int channels_;
    std::array<Slot, kMaxChannels> slots_{};
    std::array<bool, kSatellites + 1> deselected_{};
    std::int64_t now_ = 0;
    bool started_ = false;
};

}  // namespace peers::receiver
