// What the display shows, read with the program's font: a glyph, a text from a cell, a text
// centred as boxes draw their lines.
#pragma once
#include <string_view>

#include "pc/video.h"
#include "quendal/ui/font.h"

namespace quendal_test {

// Whether the 8 x 8 glyph of `c` is drawn at (x, y), at any pixel position.
inline bool glyph_on(const pc::Surface& s, int x, int y, unsigned char c) {
    static const pc::FontRows font = quendal::program_font();
    const auto& rows = font[c];
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
            if (s.pixel(x + b, y + r) != (((rows[static_cast<std::size_t>(r)] >> (7 - b)) & 1) != 0)) return false;
    return true;
}
// Whether `text` is drawn from (x, y), in cells at any pixel position.
inline bool text_on(const pc::Surface& s, int x, int y, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!glyph_on(s, x + 8 * static_cast<int>(i), y, static_cast<unsigned char>(text[i]))) return false;
    return true;
}
// Whether `text` is drawn centred pixel-exact (x = 120 - 4n) at y.
inline bool centred_on(const pc::Surface& s, int y, std::string_view text) {
    return text_on(s, 120 - 4 * static_cast<int>(text.size()), y, text);
}

}  // namespace quendal_test
