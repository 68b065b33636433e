#include "pc/host/cell_art.h"

namespace pc::host {
namespace {

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Quadrants by pattern: bit 0 top left, 1 top right, 2 bottom left, 3 bottom right.
constexpr char32_t kQuadrants[16] = {
    U' ', U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588',
};
constexpr char32_t kHalves[4] = {U' ', U'\u2580', U'\u2584', U'\u2588'};
constexpr char kAscii[17] = " `'\",[/P.\\]7_LJ#";
// Braille dot bits for pixel i of a 2 x 4 cell in reading order.
constexpr std::uint8_t kBrailleDot[8] = {0x01, 0x08, 0x02, 0x10, 0x04, 0x20, 0x40, 0x80};

}  // namespace

CellGeometry geometry(CellMode mode) {
    switch (mode) {
    case CellMode::HalfBlocks: return {1, 2, Surface::kWidth, Surface::kHeight / 2};
    case CellMode::Braille: return {2, 4, Surface::kWidth / 2, Surface::kHeight / 4};
    case CellMode::Quadrants:
    case CellMode::Ascii: break;
    }
    return {2, 2, Surface::kWidth / 2, Surface::kHeight / 2};
}

CellMode choose_mode(int columns, int rows, bool utf8, bool linux_console) {
    auto fits = [&](CellMode m) {
        CellGeometry g = geometry(m);
        return columns >= g.columns && rows >= g.rows;
    };
    if (!utf8) return CellMode::Ascii;
    if (linux_console) return fits(CellMode::HalfBlocks) ? CellMode::HalfBlocks : CellMode::Ascii;
    if (fits(CellMode::Quadrants)) return CellMode::Quadrants;
    return CellMode::Braille;
}

std::uint8_t cell_pattern(const Surface& surface, CellMode mode, int column, int row) {
    CellGeometry g = geometry(mode);
    std::uint8_t pattern = 0;
    int bit = 0;
    for (int dy = 0; dy < g.pixels_high; ++dy)
        for (int dx = 0; dx < g.pixels_wide; ++dx, ++bit)
            if (surface.pixel(column * g.pixels_wide + dx, row * g.pixels_high + dy))
                pattern |= static_cast<std::uint8_t>(1u << bit);
    return pattern;
}

std::string cell_text(CellMode mode, std::uint8_t pattern) {
    switch (mode) {
    case CellMode::Quadrants: return utf8(kQuadrants[pattern & 15]);
    case CellMode::HalfBlocks: return utf8(kHalves[pattern & 3]);
    case CellMode::Ascii: return std::string(1, kAscii[pattern & 15]);
    case CellMode::Braille: {
        std::uint8_t dots = 0;
        for (int i = 0; i < 8; ++i)
            if (pattern & (1u << i)) dots |= kBrailleDot[i];
        return dots ? utf8(char32_t(0x2800 + dots)) : std::string(" ");
    }
    }
    return " ";
}

}  // namespace pc::host
