// The text presentations' cells: every glyph the program drew (glyph_finder.h), at any pixel
// offset, as its character in the nearest cell (reverse video when inverted); box frames and
// straight lines as line-drawing characters (ASCII without UTF-8); whatever else has ink
// (pictograms, bars, the logo) as a picture of its pixels.
#pragma once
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
    GlyphFinder finder_;
    std::vector<DrawnCell> cells_;
};

}  // namespace pc::host
