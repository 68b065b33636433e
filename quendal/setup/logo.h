// The 128 x 31 picture of the start-up screen: the program's name in large letters on a
// satellite's orbit.
#pragma once
#include "pc/video.h"

namespace quendal {

constexpr int kLogoWidth = 128;
constexpr int kLogoHeight = 31;

const pc::Image& startup_logo();
// The picture built afresh (startup_logo keeps one).
pc::Image make_startup_logo();

}  // namespace quendal
