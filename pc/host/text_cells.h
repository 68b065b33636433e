// The text presentations' cells: every glyph the program drew (glyph_finder.h), at any pixel
// offset, as its character in the nearest cell (reverse video when inverted); box frames and
// straight lines as line-drawing characters (ASCII without UTF-8); whatever else has ink
// (pictograms, bars, the logo) as a picture of its pixels.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "pc/host/cell_art.h"
#include "pc/host/glyph_finder.h"

namespace pc::host {

// A rectangle's one-pixel border found on the surface, corners inclusive.
struct FoundFrame {
    int x1, y1, x2, y2;
};

class TextCells {
public:
    // The cells of `surface` in `mode` (Text or TextSmall), geometry(mode).columns x rows, row
    // by row. Without a font every cell is a picture.
    const std::vector<DrawnCell>& render(const Surface& surface, CellMode mode, Charset charset, const FontRows* font,
                                         const std::bitset<256>& pictograms);

private:
    // Where the characters and lines fell, cell by cell: what holds each cell (Free,
    // Character, Beside or Below it), the directions of its line, a character's cell as shown.
    struct Layout {
        std::vector<std::uint8_t> held, ways;
        std::vector<DrawnCell> shown;
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    GlyphFinder finder_;
    std::vector<DrawnCell> cells_;
    Layout layout_;  // of cells_
    CellMode mode_ = CellMode::Text;
    Charset charset_ = Charset::Unicode;
    std::array<std::uint8_t, Surface::kWidth * Surface::kHeight / 8> drawn_bits_{};  // the surface of cells_
    std::array<std::uint8_t, Surface::kWidth * Surface::kHeight / 8> rest_bits_{};   // its pixels shown as pictures
    std::array<std::uint8_t, Surface::kWidth * Surface::kHeight / 8> glyph_bits_{};  // the pixels its glyphs cover
    std::vector<FoundGlyph> glyphs_;                                                 // its glyphs
    std::array<std::uint32_t, Surface::kHeight>
        line_busy_{};  // per pixel row, the byte columns near its frames and rules
    bool valid_ = false;
    bool had_font_ = false;
};

}  // namespace pc::host
