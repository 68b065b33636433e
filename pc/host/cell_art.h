// The 240 x 64 surface as terminal character cells: Unicode quadrant blocks (2 x 2 pixels a
// cell), half blocks (1 x 2), braille (2 x 4) or plain ASCII (2 x 2).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/video.h"

namespace pc::host {

enum class CellMode { Quadrants, HalfBlocks, Braille, Ascii };

struct CellGeometry {
    int pixels_wide;   // pixels per cell
    int pixels_high;
    int columns;       // cells for the whole surface
    int rows;
};
CellGeometry geometry(CellMode mode);

// The mode for a terminal of `columns` x `rows`: quadrants when the whole surface fits, else
// braille (half the rows); on the Linux console, whose font has half blocks but lacks the
// others, half blocks when they fit, else ASCII; ASCII when the terminal does not speak
// UTF-8. What does not fit is cut off at the right and bottom.
CellMode choose_mode(int columns, int rows, bool utf8, bool linux_console);

// The pixel pattern of one cell (bit i = pixel i in reading order within the cell).
std::uint8_t cell_pattern(const Surface& surface, CellMode mode, int column, int row);
// The UTF-8 text that draws a pattern.
std::string cell_text(CellMode mode, std::uint8_t pattern);

}  // namespace pc::host
