// Reading the surface back as the 30 x 8 text grid.
#include <gtest/gtest.h>

#include "pc/video.h"

namespace {

using pc::FontRows;
using pc::Image;
using pc::Video;

// A tiny font: A, B, a full block at DBh, a copy of A's glyph at 80h, arrows at 18h.
FontRows test_font() {
    FontRows f{};
    f['A'] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    f['B'] = {0xFC, 0x66, 0x66, 0x7C, 0x66, 0x66, 0xFC, 0x00};
    f[0xDB] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f[0x80] = f['A'];
    f[0x18] = {0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x18, 0x00};
    return f;
}

void draw(Video& v, const FontRows& font, int col, int row, std::uint8_t code) {
    v.put_image(col * 8, row * 8, Image::from_rows(8, 8, font[code]), pc::PutAction::Overwrite);
}

TEST(TextGrid, ReadsGlyphsInvertedGlyphsBlanksAndUnknownCells) {
    const FontRows font = test_font();
    Video v;
    draw(v, font, 0, 0, 'A');
    draw(v, font, 1, 0, 'B');
    draw(v, font, 29, 7, 0x18);
    draw(v, font, 5, 3, 'B');
    v.put_image(40, 24, v.get_image(40, 24, 47, 31), pc::PutAction::Inverted);  // highlighted B
    v.rectangle(8, 8, 15, 15, true);                                            // an all-ink cell: an inverted blank
    v.surface().set_pixel(100, 50, true);                                       // a stray pixel: no glyph
    const auto grid = pc::read_text_grid(v.surface(), font);
    ASSERT_EQ(grid.size(), 8u);
    for (const auto& row : grid) EXPECT_EQ(row.size(), 30u);
    EXPECT_EQ(grid[0].substr(0, 3), "AB ");  // A preferred to its copy at 80h
    EXPECT_EQ(grid[3][5], 'B');
    EXPECT_EQ(grid[1][1], ' ');
    EXPECT_EQ(grid[6][12], '?');
    EXPECT_EQ(grid[7][29], '\x18');
    EXPECT_EQ(grid[2], std::string(30, ' '));
}

TEST(TextGrid, Utf8MapsCodePage437) {
    EXPECT_EQ(pc::cp437_to_utf8('A'), "A");
    EXPECT_EQ(pc::cp437_to_utf8(0xF8), "\u00B0");  // degree
    EXPECT_EQ(pc::cp437_to_utf8(0x18), "\u2191");  // up arrow
    EXPECT_EQ(pc::cp437_to_utf8(0xB0), "\u2591");  // light shade
    EXPECT_EQ(pc::cp437_to_utf8(0x10), "\u25BA");
    EXPECT_EQ(pc::cp437_to_utf8(0xDB), "\u2588");

    const FontRows font = test_font();
    Video v;
    draw(v, font, 0, 0, 0x18);
    draw(v, font, 1, 0, 'A');
    const std::string text = pc::text_grid_utf8(v.surface(), font);
    EXPECT_EQ(text.substr(0, 4 + 1), "\u2191A ");
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 8u);
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
