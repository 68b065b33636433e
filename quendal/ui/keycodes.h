// Key codes as the key readers return them: a character code, 500 + scan code for an
// extended key, 0 for a time-out, a negative software-timer id.
#pragma once
#include <cstdint>

namespace quendal {

using KeyCode = std::int16_t;

constexpr KeyCode KeyBackspace = 8;
constexpr KeyCode KeyEnter = 13;
constexpr KeyCode KeyEsc = 27;
constexpr KeyCode KeyF1 = 559;
constexpr KeyCode KeyF2 = 560;
constexpr KeyCode KeyF4 = 562;
constexpr KeyCode KeyHome = 571;
constexpr KeyCode KeyUp = 572;
constexpr KeyCode KeyPgUp = 573;
constexpr KeyCode KeyLeft = 575;
constexpr KeyCode KeyRight = 577;
constexpr KeyCode KeyEnd = 579;
constexpr KeyCode KeyDown = 580;
constexpr KeyCode KeyPgDn = 581;
constexpr KeyCode KeyDel = 583;

}  // namespace quendal
