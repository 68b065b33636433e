// What the satellite screens keep: the list's channel table and display slots for the whole
// run, and the bar graph's blocks while the bar graph is open.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/dos.h"
#include "quendal/receiver/receiver_state.h"

namespace quendal {

constexpr int kChannels = 16;
constexpr int kSatelliteSlots = 14;

struct SatelliteListState {
    std::array<ChannelRecord, kChannels> latest{};       // latest record per channel
    std::array<ChannelRecord, kSatelliteSlots> slots{};  // what each row shows; satellite 0: free
};

// One vertical bar of the bar graph.
struct ChannelBar {
    std::int16_t left = 0;   // x of the left edge
    std::int16_t base = 0;   // y of the foot
    std::int16_t shown = 0;  // 1 among the displayed channels
    std::int16_t width = 0;
    std::int16_t full_height = 0;
    std::int16_t scale = 0;  // 60 (level) or 90 (elevation)
    float value = 0.0f;
    std::int16_t drawn_height = 0;  // -1: never drawn
};

// The bar graph's blocks: a copy of each channel's latest record and its bar, taken from DOS
// memory while the bar graph is open.
struct BarGraph {
    std::array<ChannelRecord, kChannels> records{};
    std::array<ChannelBar, kChannels> bars{};
    std::vector<pc::MemoryBlock> memory;  // the 32 blocks the records and bars take
    std::int16_t count = 12;              // channels shown
    std::int16_t selected = 0;            // 0 to count - 1
};

struct SatelliteState {
    SatelliteListState list;
    std::unique_ptr<BarGraph> bar_graph;  // only while the bar graph runs
    std::int16_t data_flowing = 0;        // set while the bar graph's key loop runs
};

}  // namespace quendal
