// The text presentations read what a program drew at any pixel offset: each glyph as its
// character in the nearest cell, highlights reversed, box frames and title rules as lines,
// pictures (bars, pictograms, rectangles without a shadow) as pictures; and a presentation
// kept from frame to frame shows what a fresh one shows.
#include "pc/host/text_cells.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

namespace pc::host {
namespace {

// A few glyphs of a font drawn, as programs' fonts are, in 7 x 7 with two-pixel strokes.
FontRows small_font() {
    FontRows f{};
    f['A'] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    f['D'] = {0xF8, 0x6C, 0x66, 0x66, 0x66, 0x6C, 0xF8, 0x00};
    f['N'] = {0xC6, 0xE6, 0xF6, 0xDE, 0xCE, 0xC6, 0xC6, 0x00};
    f['O'] = {0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0x6C, 0x38, 0x00};
    f['a'] = {0x00, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0x76, 0x00};
    f['e'] = {0x00, 0x00, 0x78, 0xCC, 0xFC, 0xC0, 0x78, 0x00};
    f['t'] = {0x10, 0x30, 0x7C, 0x30, 0x30, 0x34, 0x18, 0x00};
    f['1'] = {0x30, 0x70, 0x30, 0x30, 0x30, 0x30, 0xFC, 0x00};
    f['2'] = {0x78, 0xCC, 0x0C, 0x38, 0x60, 0xCC, 0xFC, 0x00};
    f['3'] = {0x78, 0xCC, 0x0C, 0x38, 0x0C, 0xCC, 0x78, 0x00};
    f['-'] = {0x00, 0x00, 0x00, 0xFC, 0x00, 0x00, 0x00, 0x00};
    f['_'] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};
    f['|'] = {0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x00};
    f[0x9C] = {0x10, 0x7C, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0x00};  // a pictogram in the font
    return f;
}

// Text drawn as a program draws it: each character's 8 x 8 glyph put over what was there.
void draw(Surface& s, const FontRows& font, int x, int y, const std::string& text, bool inverted = false) {
    for (std::size_t i = 0; i < text.size(); ++i)
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx) {
                const bool ink =
                    (font[static_cast<unsigned char>(text[i])][static_cast<std::size_t>(dy)] >> (7 - dx)) & 1;
                s.set_pixel(x + 8 * static_cast<int>(i) + dx, y + dy, ink != inverted);
            }
}

void line(Surface& s, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) s.set_pixel(x, y, true);
}

// A box's frame: a one-pixel border and, when `shadow`, the two-pixel drop shadow.
void frame(Surface& s, int x1, int y1, int x2, int y2, bool shadow) {
    line(s, x1, y1, x2, y1);
    line(s, x1, y2, x2, y2);
    line(s, x1, y1, x1, y2);
    line(s, x2, y1, x2, y2);
    if (!shadow) return;
    line(s, x1 + 3, y2 + 1, x2 + 2, y2 + 2);
    line(s, x2 + 1, y1 + 3, x2 + 2, y2 + 2);
}

struct Rendered {
    std::vector<DrawnCell> cells;
    int columns;
    const DrawnCell& at(int col, int row) const { return cells[static_cast<std::size_t>(row * columns + col)]; }
    // The characters of a row from `col`, every `step` cells.
    std::string read(int col, int row, int count, int step = 2) const {
        std::string out;
        for (int i = 0; i < count; ++i) out += std::string(at(col + step * i, row).text());
        return out;
    }
};

Rendered render(const Surface& s, CellMode mode = CellMode::Text, Charset charset = Charset::Unicode) {
    static const FontRows font = small_font();
    std::bitset<256> pictograms;
    pictograms.set(0x9C);
    TextCells text;
    return {text.render(s, mode, charset, &font, pictograms), geometry(mode).columns};
}

TEST(TextCells, GlyphsAtAnyOffsetLandInTheNearestCell) {
    const FontRows font = small_font();
    struct Case {
        int x, y;
    };
    for (const Case c : {Case{0, 0}, Case{3, 1}, Case{5, 6}, Case{117, 2}, Case{126, 29}, Case{200, 56}}) {
        Surface s;
        draw(s, font, c.x, c.y, "Date");
        const Rendered tall = render(s);
        EXPECT_EQ(tall.read((c.x + 2) / 4, (c.y + 2) / 4, 4), "Date") << c.x << "," << c.y;
        const Rendered small = render(s, CellMode::TextSmall, Charset::Ascii);
        EXPECT_EQ(small.read((c.x + 2) / 4, (c.y + 4) / 8, 4), "Date") << c.x << "," << c.y << " text-small";
    }
}

TEST(TextCells, HighlightsAreReversedWithTheirBlanks) {
    const FontRows font = small_font();
    Surface s;
    draw(s, font, 13, 9, " ON ", true);  // a highlighted choice, padded with blanks
    draw(s, font, 13, 17, "1-2");
    const Rendered r = render(s);
    const int col = (13 + 2) / 4, row = (9 + 2) / 4;
    EXPECT_EQ(r.read(col, row, 4), " ON ");
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(r.at(col + i, row).reverse) << i;
    EXPECT_EQ(r.read(col, (17 + 2) / 4, 3), "1-2");
    EXPECT_FALSE(r.at(col, (17 + 2) / 4).reverse);
}

TEST(TextCells, FramesAndTitleRulesAreLinesAndTheTitlesRead) {
    const FontRows font = small_font();
    Surface s;
    // A screen title, then its rules, the left one drawn up to the title's first column.
    draw(s, font, 100, 0, "Date");
    line(s, 0, 4, 100, 4);
    line(s, 132, 4, 239, 4);
    // A box with its shadow and a title over its top edge, and a rectangle without a shadow.
    frame(s, 40, 20, 120, 44, true);
    draw(s, font, 64, 16, "Data");
    draw(s, font, 52, 28, "123");
    frame(s, 150, 24, 180, 40, false);
    for (Charset charset : {Charset::Unicode, Charset::Ascii}) {
        const bool ascii = charset == Charset::Ascii;
        const Rendered r = render(s, CellMode::Text, charset);
        EXPECT_EQ(r.read(25, 0, 4), "Date") << "a title whose first glyph the rule touches reads whole";
        EXPECT_EQ(r.at(5, 1).text(), ascii ? "-" : "─");
        EXPECT_EQ(r.at(50, 1).text(), ascii ? "-" : "─");
        EXPECT_EQ(r.read(16, 4, 4), "Data");
        EXPECT_EQ(r.read(13, 7, 3), "123");
        EXPECT_EQ(r.at(10, 5).text(), ascii ? "+" : "┌");
        EXPECT_EQ(r.at(30, 5).text(), ascii ? "+" : "┐");
        EXPECT_EQ(r.at(10, 11).text(), ascii ? "+" : "└");
        EXPECT_EQ(r.at(30, 11).text(), ascii ? "+" : "┘");
        EXPECT_EQ(r.at(10, 8).text(), ascii ? "|" : "│");
        EXPECT_EQ(r.at(20, 11).text(), ascii ? "-" : "─");
        // No frame without a shadow: its corner is a picture.
        EXPECT_NE(r.at(37, 6).text(), ascii ? "+" : "┌");
        EXPECT_NE(r.at(37, 6).text(), " ");
    }
}

TEST(TextCells, PicturesThatLookLikeGlyphsStayPictures) {
    const FontRows font = small_font();
    Surface s;
    line(s, 10, 30, 60, 30);                                          // a long line: '_' in every window above it
    line(s, 82, 20, 83, 62);                                          // a bar two pixels wide: '|' at its top
    draw(s, font, 120, 20, std::string(1, static_cast<char>(0x9C)));  // a pictogram of the font
    const Rendered r = render(s);
    for (int col = 2; col < 15; ++col) EXPECT_NE(r.at(col, 6).text(), "_") << col;
    for (int row = 4; row < 16; ++row) EXPECT_NE(r.at(20, row).text(), "|") << row;
    EXPECT_NE(r.at(30, 5).text(), "\u00A3");  // code 9Ch of the code page
    EXPECT_NE(r.at(30, 5).text(), " ");
}

TEST(TextCells, KeptFromFrameToFrameItShowsWhatAFreshOneShows) {
    const FontRows font = small_font();
    std::bitset<256> pictograms;
    TextCells kept;
    Surface s;
    draw(s, font, 100, 0, "Date");
    line(s, 0, 4, 100, 4);
    draw(s, font, 8, 16, "Dt 12");
    const auto step = [&](const char* what) {
        TextCells fresh;
        const std::vector<DrawnCell> want = fresh.render(s, CellMode::Text, Charset::Unicode, &font, pictograms);
        EXPECT_EQ(kept.render(s, CellMode::Text, Charset::Unicode, &font, pictograms), want) << what;
    };
    step("first");
    for (int h = 0; h < 6; ++h) {  // a bar that grows, away from the text
        line(s, 200, 60 - 4 * h, 203, 60);
        step("bar");
    }
    draw(s, font, 32, 16, "3");  // a value that changes in place
    step("value");
    draw(s, font, 32, 16, "-");
    step("value again");
    frame(s, 40, 20, 120, 44, true);  // a box opened over it all
    draw(s, font, 52, 28, "Data");
    step("box");
    line(s, 0, 46, 239, 63);  // and the lower part filled
    step("fill");
    s.clear();
    step("cleared");
}

}  // namespace
}  // namespace pc::host
