// The deselection grid: satellite numbers 1 to 32 in four rows of eight, on which the
// operator marks up to eight satellites the receiver must not use.
#pragma once
#include <array>
#include <string>

#include "quendal/ui/keycodes.h"

namespace quendal {

struct ScreenContext;

void deselection_screen(ScreenContext& app);

constexpr int kGridCells = 32;
constexpr int kMaxDeselected = 8;

// Where grid cell k (satellite k + 1) is drawn.
inline int grid_x(int k) { return k % 8 * 24 + 16; }
inline int grid_y(int k) { return k / 8 * 12 + 12; }
// The cell a cursor key moves to from k, wrapping around the grid; k for other keys.
int grid_move(int k, KeyCode key);
// "$PKVR,SVDSEL,,0" and ",%d" for each marked satellite in ascending order.
std::string svdsel_command(const std::array<bool, kGridCells>& marked);

}  // namespace quendal
