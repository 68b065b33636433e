/*
 * Turns the pixel surface into terminal character cells. In the graphic modes a cell covers a
 * small block of pixels, whose ink forms a bit pattern that selects a block, Braille or ASCII
 * glyph; the text modes are handed to TextCells. The cell sizes and grid of each mode come from
 * one function, which mode choice, pattern reading and band layout all rely on. A full screen is
 * drawn band by band in the graphic modes, and a single band can be redrawn alone. Separate
 * helpers draw one picture or one code page 437 character into a cell for a given charset.
 */
#include "pc/host/cell_art.h"

#include <algorithm>
#include <array>

#include "pc/host/text_cells.h"

namespace pc::host {
namespace {

// A character of the first plane as a cell.
DrawnCell utf8(char32_t c) {
    DrawnCell cell;
    if (c < 0x80) {
        cell.bytes[0] = static_cast<char>(c);
        cell.length = 1;
    } else if (c < 0x800) {
        cell.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        cell.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        cell.length = 2;
    } else {
        // Three bytes carry 4, 6 and 6 bits: U+2588 becomes E2 96 88.
        cell.bytes[0] = static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
        cell.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        cell.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        cell.length = 3;
    }
    return cell;
}

DrawnCell ascii(char c) { return utf8(static_cast<unsigned char>(c)); }

// Quadrants by pattern: bit 0 top left, 1 top right, 2 bottom left, 3 bottom right.
constexpr char32_t kQuadrants[16] = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588',
};
// Bit 0 is the upper half and bit 1 the lower, the order in which cell_pattern numbers a cell one
// pixel wide and two high.
constexpr char32_t kHalves[4] = {U' ', U'\u2580', U'\u2584', U'\u2588'};
// Indexed by the same quadrant bits as kQuadrants: pattern 12, both lower quadrants, gives '_',
// and 15 gives '#'.
constexpr char kAscii[17] = " `'\",[/P.\\]7_LJ#";
// Braille dot bits for pixel i of a 2 x 4 cell in reading order.
constexpr std::uint8_t kBrailleDot[8] = {0x01, 0x08, 0x02, 0x10, 0x04, 0x20, 0x40, 0x80};

struct NamedMode {
    std::string_view name;
    CellMode mode;
};
// Searched in both directions, by name and by mode; its order is also the order in which
// mode_names lists them.
constexpr std::array<NamedMode, 6> kModes{{
    {"quadrants", CellMode::Quadrants},
    {"halfblocks", CellMode::HalfBlocks},
    {"braille", CellMode::Braille},
    {"ascii", CellMode::Ascii},
    {"text", CellMode::Text},
    {"text-small", CellMode::TextSmall},
}};

// ASCII stand-ins for the code page 437 characters the screens use beyond ASCII.
struct AsciiStandIn {
    std::uint8_t code;
    char ascii;
};
constexpr std::array<AsciiStandIn, 12> kStandIns{{
    {0xF8, 'o'},
    {0xA7, 'o'},
    {0x18, '^'},
    {0x19, 'v'},
    {0x1A, '>'},
    {0x1B, '<'},
    {0x1E, '^'},
    {0x1F, 'v'},
    {0x10, '>'},
    {0x11, '<'},
    {0xFA, '.'},
    {0xF9, '.'},
}};

// True when any pixel of the rectangle is ink.
bool any_ink(const Surface& surface, int x, int y, int w, int h) {
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx)
            if (surface.pixel(x + dx, y + dy)) return true;
    return false;
}

}  // namespace

// Shrinks a rectangle of pixels into one cell. A part of the glyph is set when any pixel in its
// share is ink, so thin lines survive the reduction.
DrawnCell cell_picture(const Surface& surface, Charset charset, int x, int y, int w, int h) {
    switch (charset) {
    case Charset::Unicode: {
        std::uint8_t dots = 0;  // 2 x 4 dots, each w/2 x h/4 pixels
        // For an 8 x 8 picture each dot stands for 4 x 2 pixels; dot 3 covers those starting at x
        // + 4, y + 2. Below 2 pixels wide or 4 high a dot's share is empty.
        for (int i = 0; i < 8; ++i)
            if (any_ink(surface, x + (i % 2) * w / 2, y + (i / 2) * h / 4, w / 2, h / 4)) dots |= kBrailleDot[i];
        // Without dots a plain space is used in place of the empty Braille character U+2800.
        return dots ? utf8(char32_t(0x2800 + dots)) : ascii(' ');
    }
    case Charset::LinuxConsole: {
        const int halves =
            (any_ink(surface, x, y, w, h / 2) ? 1 : 0) | (any_ink(surface, x, y + h / 2, w, h / 2) ? 2 : 0);
        return utf8(kHalves[halves]);
    }
    case Charset::Ascii: break;
    }
    int quads = 0;
    for (int i = 0; i < 4; ++i)
        if (any_ink(surface, x + (i % 2) * w / 2, y + (i / 2) * h / 2, w / 2, h / 2)) quads |= 1 << i;
    return ascii(kAscii[quads]);
}

std::optional<DrawnCell> character_cell(std::uint8_t code, Charset charset) {
    if (charset != Charset::Ascii) return DrawnCell::of(cp437_to_utf8(code));
    if (code == 0) return ascii(' ');
    if (code >= 0x20 && code < 0x7F) return ascii(static_cast<char>(code));
    for (const AsciiStandIn& s : kStandIns)
        if (s.code == code) return ascii(s.ascii);
    return std::nullopt;
}

// The values are pixels per cell, across and down, then the columns and rows that cover the
// surface.
CellGeometry geometry(CellMode mode) {
    switch (mode) {
    case CellMode::HalfBlocks: return {1, 2, Surface::kWidth, Surface::kHeight / 2};
    case CellMode::Braille: return {2, 4, Surface::kWidth / 2, Surface::kHeight / 4};
    case CellMode::Text: return {4, 4, Surface::kWidth / 4, Surface::kHeight / 4};
    case CellMode::TextSmall: return {4, 8, Surface::kWidth / 4, Surface::kHeight / 8};
    case CellMode::Quadrants:
    case CellMode::Ascii: break;
    }
    return {2, 2, Surface::kWidth / 2, Surface::kHeight / 2};
}

// Returns the first mode that fits, or nothing when even the smallest is too big for the terminal.
std::optional<CellMode> choose_mode(int columns, int rows, Charset charset) {
    std::vector<CellMode> order;
    switch (charset) {
    case Charset::Unicode: order = {CellMode::Quadrants, CellMode::Braille}; break;
    case Charset::LinuxConsole: order = {CellMode::HalfBlocks, CellMode::Ascii}; break;
    case Charset::Ascii: order = {CellMode::Ascii}; break;
    }
    // The text modes come last for every charset, as the fallback for terminals with too few
    // columns for pixel graphics.
    order.push_back(CellMode::Text);
    order.push_back(CellMode::TextSmall);
    // The first round asks for a spare status row, so a less preferred mode with that row beats a
    // preferred one without it. A Unicode terminal of exactly the Quadrants size therefore gets
    // Braille.
    for (int status_rows : {1, 0})
        for (CellMode m : order) {
            const CellGeometry g = geometry(m);
            if (columns >= g.columns && rows >= g.rows + status_rows) return m;
        }
    return std::nullopt;
}

std::optional<CellMode> mode_from_name(std::string_view name) {
    for (const NamedMode& m : kModes)
        if (m.name == name) return m.mode;
    return std::nullopt;
}

std::string_view mode_name(CellMode mode) {
    for (const NamedMode& m : kModes)
        if (m.mode == mode) return m.name;
    return "?";
}

std::string mode_names() {
    std::string out;
    for (const NamedMode& m : kModes) out += (out.empty() ? "" : "|") + std::string(m.name);
    return out;
}

// Numbers the pixels in reading order from bit 0. With only the lower left pixel lit, Quadrants
// gives 4, which kQuadrants maps to U+2596. Eight bits are enough for the graphic modes, at most 2
// x 4 pixels; the larger text cells don't fit.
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

// The pattern has to come from cell_pattern with the same mode, since the bits mean different
// pixels in each. The masks keep the index within its table.
DrawnCell cell_text(CellMode mode, std::uint8_t pattern) {
    switch (mode) {
    case CellMode::Quadrants: return utf8(kQuadrants[pattern & 15]);
    case CellMode::HalfBlocks: return utf8(kHalves[pattern & 3]);
    case CellMode::Ascii: return ascii(kAscii[pattern & 15]);
    case CellMode::Braille: {
        std::uint8_t dots = 0;
        // Braille numbers its dots differently from reading order, so each bit is translated:
        // pixel 1, top right, becomes 0x08.
        for (int i = 0; i < 8; ++i)
            if (pattern & (1u << i)) dots |= kBrailleDot[i];
        return dots ? utf8(char32_t(0x2800 + dots)) : ascii(' ');
    }
    case CellMode::Text:
    case CellMode::TextSmall: break;
    }
    return ascii(' ');
}

DrawnCell DrawnCell::of(std::string_view text, bool reverse) {
    DrawnCell cell;
    if (!text.empty()) {
        const unsigned char lead = static_cast<unsigned char>(text[0]);
        // Takes only the first UTF-8 character, whose lead byte tells its length. The minimum
        // below keeps a sequence that ends early from being read past its end.
        const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        cell.length = static_cast<std::uint8_t>(std::min(size, text.size()));
        std::copy_n(text.begin(), cell.length, cell.bytes.begin());
    }
    cell.reverse = reverse;
    return cell;
}

// A band is the smallest strip drawn on its own. Text characters are 8 pixels high, so a band
// takes two cell rows in Text, with 4-pixel cells, and one in TextSmall; in the graphic modes it
// is a single cell row.
CellBand band_of(CellMode mode) {
    const CellGeometry g = geometry(mode);
    const int pixel_rows = is_text_mode(mode) ? 8 : g.pixels_high;
    return {pixel_rows, pixel_rows / g.pixels_high, Surface::kHeight / pixel_rows};
}

void render_band(const Surface& surface, CellMode mode, Charset charset, const FontRows* font, int band,
                 std::span<DrawnCell> out) {
    const CellGeometry g = geometry(mode);
    const CellBand b = band_of(mode);
    // A band outside the screen or a span too short for it leaves `out` untouched, without an
    // error.
    if (band < 0 || band >= b.count || out.size() < static_cast<std::size_t>(b.cell_rows * g.columns)) return;
    if (!is_text_mode(mode)) {
        // One band is one cell row here, so the band number serves as the row.
        for (int col = 0; col < g.columns; ++col)
            out[static_cast<std::size_t>(col)] = cell_text(mode, cell_pattern(surface, mode, col, band));
        return;
    }
    TextCells text;
    // The whole screen is laid out even for a single band, and without pictograms; only the band's
    // cells are then copied.
    const std::vector<DrawnCell>& all = text.render(surface, mode, charset, font, {});
    std::copy_n(all.begin() + band * b.cell_rows * g.columns, b.cell_rows * g.columns, out.begin());
}

void render_cells(const Surface& surface, CellMode mode, Charset charset, const FontRows* font,
                  std::vector<DrawnCell>& out, const std::bitset<256>& pictograms) {
    const CellGeometry g = geometry(mode);
    // Text modes skip the band loop, which would lay out the whole screen once per band and has no
    // way to pass the pictograms on.
    if (is_text_mode(mode)) {
        TextCells text;
        out = text.render(surface, mode, charset, font, pictograms);
        return;
    }
    const CellBand b = band_of(mode);
    out.resize(static_cast<std::size_t>(g.columns * g.rows));
    // Exactly the size render_band demands, so the bands fill `out` from top to bottom without
    // gaps or overlap.
    const std::size_t per_band = static_cast<std::size_t>(b.cell_rows * g.columns);
    for (int band = 0; band < b.count; ++band)
        render_band(surface, mode, charset, font, band,
                    std::span(out).subspan(static_cast<std::size_t>(band) * per_band, per_band));
}

}  // namespace pc::host
