// The surface as terminal cells: which mode a terminal gets, and that each mode shows the
// right pixels in the right cell.
#include "pc/host/cell_art.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace pc::host {
namespace {

TEST(CellArt, LargestModeThatFitsWithItsStatusLine) {
    constexpr auto U = Charset::Unicode, L = Charset::LinuxConsole, A = Charset::Ascii;
    struct Case {
        int cols, rows;
        Charset charset;
        std::optional<CellMode> mode;
    };
    const Case cases[] = {
        {120, 33, U, CellMode::Quadrants},
        {200, 60, U, CellMode::Quadrants},
        // clang-format off
        {120, 32, U, CellMode::Braille},   {119, 40, U, CellMode::Text},     {130, 17, U, CellMode::Braille},
        {80, 24, U, CellMode::Text},       {80, 16, U, CellMode::TextSmall}, {60, 9, U, CellMode::TextSmall},
        {60, 16, U, CellMode::TextSmall},  {60, 8, U, CellMode::TextSmall},  {59, 40, U, std::nullopt},
        {60, 7, U, std::nullopt},          {240, 33, L, CellMode::HalfBlocks}, {130, 40, L, CellMode::Ascii},
        {80, 25, L, CellMode::Text},       {200, 60, A, CellMode::Ascii},    {80, 24, A, CellMode::Text},
        // clang-format on
        {70, 12, A, CellMode::TextSmall},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_mode(c.cols, c.rows, c.charset), c.mode)
            << c.cols << "x" << c.rows << " charset " << int(c.charset);
    for (const char* name : {"quadrants", "halfblocks", "braille", "ascii", "text", "text-small"})
        EXPECT_EQ(mode_name(*mode_from_name(name)), name);
    EXPECT_FALSE(mode_from_name("Text"));
    EXPECT_FALSE(mode_from_name(""));
}

TEST(CellArt, CellsShowTheirPixels) {
    Surface s;
    s.set_pixel(0, 0, true);     // cell (0,0): top left
    s.set_pixel(3, 1, true);     // cell (1,0): bottom right in 2 x 2 cells
    s.set_pixel(239, 63, true);  // the last cell
    EXPECT_EQ(cell_text(CellMode::Quadrants, cell_pattern(s, CellMode::Quadrants, 0, 0)).text(), "\u2598");
    EXPECT_EQ(cell_text(CellMode::Quadrants, cell_pattern(s, CellMode::Quadrants, 1, 0)).text(), "\u2597");
    EXPECT_EQ(cell_text(CellMode::Quadrants, cell_pattern(s, CellMode::Quadrants, 119, 31)).text(), "\u2597");
    EXPECT_EQ(cell_text(CellMode::Quadrants, cell_pattern(s, CellMode::Quadrants, 5, 5)).text(), " ");
    EXPECT_EQ(cell_text(CellMode::Quadrants, 15).text(), "\u2588");
    // Braille: 2 x 4 cells; (3,1) is dot 5 of cell 1, (239,63) dot 8 of the last.
    EXPECT_EQ(cell_text(CellMode::Braille, cell_pattern(s, CellMode::Braille, 0, 0)).text(), "\u2801");
    EXPECT_EQ(cell_text(CellMode::Braille, cell_pattern(s, CellMode::Braille, 1, 0)).text(), "\u2810");
    EXPECT_EQ(cell_text(CellMode::Braille, cell_pattern(s, CellMode::Braille, 119, 15)).text(), "\u2880");
    // Half blocks: 1 x 2 cells; (0,0) is the upper half of cell (0,0).
    EXPECT_EQ(cell_text(CellMode::HalfBlocks, cell_pattern(s, CellMode::HalfBlocks, 0, 0)).text(), "\u2580");
    EXPECT_EQ(cell_text(CellMode::HalfBlocks, cell_pattern(s, CellMode::HalfBlocks, 239, 31)).text(), "\u2584");
    EXPECT_EQ(cell_text(CellMode::Ascii, 0).text(), " ");
    EXPECT_EQ(cell_text(CellMode::Ascii, 15).text(), "#");
}

// A font of two glyphs: 'A' and the degree sign (code page 437 F8h).
FontRows two_glyphs() {
    FontRows font{};
    font['A'] = {0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x00};
    font[0xF8] = {0x38, 0x6C, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00};
    return font;
}

std::vector<DrawnCell> cells(const Surface& s, CellMode mode, Charset charset, const FontRows* font) {
    std::vector<DrawnCell> out;
    render_cells(s, mode, charset, font, out);
    return out;
}

void put_glyph(Surface& s, const std::array<std::uint8_t, 8>& rows, int column, int row, bool inverted) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            s.set_pixel(column * 8 + x, row * 8 + y,
                        (((rows[static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0) != inverted);
}

TEST(CellArt, TextModesShowCharactersAsCharactersAndTheRestAsPictures) {
    const FontRows font = two_glyphs();
    Surface s;
    put_glyph(s, font['A'], 0, 0, false);
    put_glyph(s, font['A'], 1, 0, true);  // a highlighted A
    put_glyph(s, font[0xF8], 2, 0, false);
    s.set_pixel(29 * 8, 7 * 8, true);          // no character: the last cell's top left pixel
    s.set_pixel(29 * 8 + 7, 7 * 8 + 7, true);  // and its bottom right one

    const std::vector<DrawnCell> small = cells(s, CellMode::TextSmall, Charset::Unicode, &font);
    ASSERT_EQ(small.size(), 60u * 8u);
    EXPECT_EQ(small[0], (DrawnCell::of("A", false)));
    EXPECT_EQ(small[1], (DrawnCell::of(" ", false)));
    EXPECT_EQ(small[2], (DrawnCell::of("A", true)));
    EXPECT_EQ(small[3], (DrawnCell::of(" ", true))) << "the whole highlighted cell is reversed";
    EXPECT_EQ(small[4].text(), "°");
    EXPECT_EQ(small[6].text(), " ");
    // 4 x 8 pixels a terminal cell, a braille dot for each 2 x 2.
    EXPECT_EQ(small[7 * 60 + 58].text(), "⠁");
    EXPECT_EQ(small[7 * 60 + 59].text(), "⢀");

    const std::vector<DrawnCell> tall = cells(s, CellMode::Text, Charset::Unicode, &font);
    ASSERT_EQ(tall.size(), 60u * 16u);
    EXPECT_EQ(tall[0].text(), "A");
    EXPECT_EQ(tall[60], (DrawnCell::of(" ", false)));
    EXPECT_EQ(tall[60 + 2], (DrawnCell::of(" ", true)));
    // 4 x 4 pixels a terminal cell, a braille dot for each 2 x 1.
    EXPECT_EQ(tall[14 * 60 + 58].text(), "⠁");
    EXPECT_EQ(tall[15 * 60 + 59].text(), "⢀");

    // Without UTF-8: the degree sign stands in as 'o', pictures are ASCII.
    const std::vector<DrawnCell> ascii = cells(s, CellMode::TextSmall, Charset::Ascii, &font);
    EXPECT_EQ(ascii[0].text(), "A");
    EXPECT_EQ(ascii[4].text(), "o");
    EXPECT_EQ(ascii[7 * 60 + 58].text(), "`");
    EXPECT_EQ(ascii[7 * 60 + 59].text(), ".");
    // The Linux console: half blocks.
    EXPECT_EQ(cells(s, CellMode::TextSmall, Charset::LinuxConsole, &font)[7 * 60 + 59].text(), "▄");
    // No font: every cell a picture.
    EXPECT_NE(cells(s, CellMode::TextSmall, Charset::Unicode, nullptr)[0].text(), "A");
}

}  // namespace
}  // namespace pc::host
