// What the home screen keeps for the whole run: the six pictograms with their pop-up lists,
// the highlighted pictogram and the list entry to reopen.
#pragma once
#include <array>
#include <cstdint>

#include "pc/video.h"

namespace quendal {

struct HomeIconItem {
    std::int16_t id = 0;          // the ScreenId the entry opens
    std::array<char, 30> text{};  // "%d- %s"
};

struct HomeIcon {
    std::array<char, 30> title{};  // pop-up list title
    std::int16_t id = 0;           // 0 to 5
    std::int16_t item_count = 0;   // 0 for the clock and the question mark
    std::int16_t last_choice = 0;  // entry highlighted when the list opens
    std::array<HomeIconItem, 10> items{};
    std::int16_t x = 0, y = 0;         // top-left pixel of the pictogram
    const pc::Image* image = nullptr;  // 30 x 24
};

struct HomeState {
    std::array<HomeIcon, 6> icons{};
    std::int16_t current_icon = -1;    // -1 before the first visit
    std::int16_t pending_choice = -1;  // entry chosen in the current icon's list; -1 none
};

}  // namespace quendal
