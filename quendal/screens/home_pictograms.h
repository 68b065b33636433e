// The six 30 x 24 pictograms of the home screen.
#pragma once
#include "pc/video.h"

namespace quendal {

constexpr int kPictogramWidth = 30;
constexpr int kPictogramHeight = 24;

// 0 receiver with cable and plug, 1 receiver with antenna and radio waves, 2 antenna on a
// tripod, 3 satellite, 4 clock face, 5 question mark.
const pc::Image& home_pictogram(int icon);

}  // namespace quendal
