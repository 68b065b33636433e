// The surface as terminal cells: which mode a terminal gets, and that each mode shows the
// right pixels in the right cell.
#include <gtest/gtest.h>

#include "pc/host/cell_art.h"

namespace pc::host {
namespace {

TEST(CellArt, ModeForTheTerminal) {
    struct Case { int cols, rows; bool utf8, linux_console; CellMode mode; };
    const Case cases[] = {
        {120, 32, true, false, CellMode::Quadrants}, {200, 60, true, false, CellMode::Quadrants},
        {119, 40, true, false, CellMode::Braille},   {120, 31, true, false, CellMode::Braille},
        {80, 24, true, false, CellMode::Braille},    {240, 32, true, true, CellMode::HalfBlocks},
        {80, 25, true, true, CellMode::Ascii},       {200, 60, false, false, CellMode::Ascii},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_mode(c.cols, c.rows, c.utf8, c.linux_console), c.mode) << c.cols << "x" << c.rows;
}

TEST(CellArt, CellsShowTheirPixels) {
    Surface s;
    s.set_pixel(0, 0, true);     // cell (0,0): top left
    s.set_pixel(3, 1, true);     // cell (1,0): bottom right in 2 x 2 cells
    s.set_pixel(239, 63, true);  // the last cell
    EXPECT_EQ(cell_text(CellMode::Quadrants, cell_pattern(s, CellMode::Quadrants, 0, 0)), "\u2598");
    EXPECT_EQ(cell_text(CellMode::Quadrants, cell_pattern(s, CellMode::Quadrants, 1, 0)), "\u2597");
    EXPECT_EQ(cell_text(CellMode::Quadrants, cell_pattern(s, CellMode::Quadrants, 119, 31)), "\u2597");
    EXPECT_EQ(cell_text(CellMode::Quadrants, cell_pattern(s, CellMode::Quadrants, 5, 5)), " ");
    EXPECT_EQ(cell_text(CellMode::Quadrants, 15), "\u2588");
    // Braille: 2 x 4 cells; (3,1) is dot 5 of cell 1, (239,63) dot 8 of the last.
    EXPECT_EQ(cell_text(CellMode::Braille, cell_pattern(s, CellMode::Braille, 0, 0)), "\u2801");
    EXPECT_EQ(cell_text(CellMode::Braille, cell_pattern(s, CellMode::Braille, 1, 0)), "\u2810");
    EXPECT_EQ(cell_text(CellMode::Braille, cell_pattern(s, CellMode::Braille, 119, 15)), "\u2880");
    // Half blocks: 1 x 2 cells; (0,0) is the upper half of cell (0,0).
    EXPECT_EQ(cell_text(CellMode::HalfBlocks, cell_pattern(s, CellMode::HalfBlocks, 0, 0)), "\u2580");
    EXPECT_EQ(cell_text(CellMode::HalfBlocks, cell_pattern(s, CellMode::HalfBlocks, 239, 31)), "\u2584");
    EXPECT_EQ(cell_text(CellMode::Ascii, 0), " ");
    EXPECT_EQ(cell_text(CellMode::Ascii, 15), "#");
}

}  // namespace
}  // namespace pc::host
