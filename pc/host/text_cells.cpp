#include "pc/host/text_cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pc::host {
namespace {

constexpr int kMinLine = 8;        // pixels: a shorter rule is a picture's
constexpr int kMinFrameWide = 12;  // pixels across and down a frame, borders included
constexpr int kMinFrameHigh = 7;

// What holds a cell: nothing, a character, a cell beside it on its row, one below it.
enum : std::uint8_t { kFree, kCharacter, kBeside, kBelow };

// Where a cell's line-drawing character leads: left, right, up, down.
enum : std::uint8_t { kLeft = 1, kRight = 2, kUp = 4, kDown = 8 };

// Line-drawing characters by their directions, and their ASCII stand-ins.
DrawnCell line_cell(std::uint8_t ways, Charset charset) {
    const bool across = ways & (kLeft | kRight), down = ways & (kUp | kDown);
    if (charset == Charset::Ascii) return DrawnCell::of(across && down ? "+" : across ? "-" : "|");
    constexpr std::array<const char*, 16> kLines = {
        " ", "─", "─", "─", "│", "┘", "└", "┴", "│", "┐", "┌", "┬", "│", "┤", "├", "┼",
    };
    return DrawnCell::of(kLines[ways & 15]);
}

constexpr int kBytesPerRow = Surface::kWidth / 8;

// One bit a pixel, laid out as the surface's.
struct Plane {
    std::array<std::uint8_t, Surface::kWidth * Surface::kHeight / 8> bits{};

    static bool inside(int x, int y) {
        return static_cast<unsigned>(x) < static_cast<unsigned>(Surface::kWidth) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(Surface::kHeight);
    }
    bool get(int x, int y) const {
        return inside(x, y) && ((bits[static_cast<std::size_t>(y * kBytesPerRow + x / 8)] >> (7 - x % 8)) & 1);
    }
    // The w x h pixels at (x, y) set to `ink`, a byte at a time; clipped to the plane.
    void set(int x, int y, int w, int h, bool ink) {
        const int x1 = std::max(x, 0), x2 = std::min(x + w, Surface::kWidth);  // [x1, x2)
        const int y1 = std::max(y, 0), y2 = std::min(y + h, Surface::kHeight);
        if (x1 >= x2 || y1 >= y2) return;
        for (int c = x1 / 8; c <= (x2 - 1) / 8; ++c) {
            const int from = std::max(x1 - 8 * c, 0), to = std::min(x2 - 8 * c, 8);  // bits [from, to) of the byte
            const auto mask = static_cast<std::uint8_t>((0xFFu >> from) & ~(0xFFu >> to));
            for (int r = y1; r < y2; ++r) {
                std::uint8_t& b = bits[static_cast<std::size_t>(r * kBytesPerRow + c)];
                b = ink ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
            }
        }
    }
    // The four pixels of a cell's row from x (a multiple of 4), in the low bits, leftmost high.
    unsigned nibble(int x, int y) const {
        return (bits[static_cast<std::size_t>(y * kBytesPerRow + x / 8)] >> (x % 8 == 0 ? 4 : 0)) & 0xFu;
    }
    // Byte c of row y (pixels 8c to 8c + 7, leftmost high); 0 outside.
    std::uint8_t byte(int c, int y) const {
        if (c < 0 || c >= kBytesPerRow || y < 0 || y >= Surface::kHeight) return 0;
        return bits[static_cast<std::size_t>(y * kBytesPerRow + c)];
    }
    bool row_empty(int y) const {
        const auto* row = bits.data() + y * kBytesPerRow;
        return std::all_of(row, row + kBytesPerRow, [](std::uint8_t b) { return b == 0; });
    }
    // The same, each pixel's right neighbour in its place.
    std::uint8_t right_of(int c, int y) const {
        return static_cast<std::uint8_t>(byte(c, y) << 1 | byte(c + 1, y) >> 7);
    }
};

// Each pixel x of a row whose bit is set in `byte(c)`, in order.
template <class Mask, class Each>
void for_each_pixel(Mask mask, Each each) {
    for (int c = 0; c < kBytesPerRow; ++c)
        for (std::uint8_t m = mask(c); m; m = static_cast<std::uint8_t>(m & (m - 1)))
            each(8 * c + 7 - std::bit_width(static_cast<unsigned>(m & -m)) + 1);
}

// The pixels still to show, those a glyph took, and those of glyphs and frames.
struct Pixels {
    Plane rest, glyph, shape;

    bool ink(int x, int y) const { return rest.get(x, y); }
    bool in_shape(int x, int y) const { return shape.get(x, y); }
    void mark_shape(int x, int y, int w, int h) { shape.set(x, y, w, h, true); }
    // A frame's border may run under a glyph drawn over it (a box's title on its top edge).
    bool edge(int x, int y) const { return rest.get(x, y) || glyph.get(x, y); }
    void clear(int x, int y, int w, int h) { rest.set(x, y, w, h, false); }
};

// The picture of a 4-pixel-wide cell of what is left: braille dots (2 x 4), half blocks or
// ASCII quadrants, each lit when any of its pixels is.
DrawnCell picture(const Plane& rest, Charset charset, int x, int y, int h) {
    std::array<unsigned, 8> rows{};
    unsigned any = 0;
    for (int r = 0; r < h; ++r) any |= rows[static_cast<std::size_t>(r)] = rest.nibble(x, y + r);
    static const DrawnCell kBlank = DrawnCell::of(" ");
    if (!any) return kBlank;
    // Bit 2 * band + side: the band's rows (of `bands`) have ink on that side.
    const auto dots = [&](int bands) {
        std::uint8_t pattern = 0;
        for (int band = 0; band < bands; ++band)
            for (int r = band * h / bands; r < (band + 1) * h / bands; ++r) {
                if (rows[static_cast<std::size_t>(r)] & 0xCu) pattern |= static_cast<std::uint8_t>(1u << (2 * band));
                if (rows[static_cast<std::size_t>(r)] & 0x3u)
                    pattern |= static_cast<std::uint8_t>(1u << (2 * band + 1));
            }
        return pattern;
    };
    switch (charset) {
    case Charset::Unicode: {
        static const std::array<DrawnCell, 256> kBraille = [] {
            std::array<DrawnCell, 256> cells{};
            for (int d = 0; d < 256; ++d)
                cells[static_cast<std::size_t>(d)] = cell_text(CellMode::Braille, static_cast<std::uint8_t>(d));
            return cells;
        }();
        return kBraille[dots(4)];
    }
    case Charset::LinuxConsole: {
        const std::uint8_t quads = dots(2);
        return cell_text(CellMode::HalfBlocks,
                         static_cast<std::uint8_t>(((quads & 3) ? 1 : 0) | ((quads & 12) ? 2 : 0)));
    }
    case Charset::Ascii: break;
    }
    return cell_text(CellMode::Ascii, dots(2));
}

// A frame's right column at or left of `right`: border from top to bottom, the bottom edge
// along, inside it mostly blank (a filled bar is no frame), and its shadow.
std::optional<FoundFrame> frame_from(const Pixels& p, int x1, int y1, int right, int y2) {
    for (int x2 = right; x2 - x1 + 1 >= kMinFrameWide; --x2) {
        bool sides = true;
        for (int y = y1; sides && y <= y2; ++y) sides = p.edge(x2, y);
        for (int x = x1; sides && x <= x2; ++x) sides = p.edge(x, y2);
        if (!sides) continue;
        int inked = 0, inside = 0;
        for (int x = x1 + 1; x < x2; ++x, ++inside) inked += p.ink(x, y1 + 1) ? 1 : 0;
        for (int y = y1 + 2; y < y2; ++y, ++inside) inked += p.ink(x1 + 1, y) ? 1 : 0;
        if (2 * inked > inside) continue;
        // A box's frame has its drop shadow, two pixels right and below; a pictogram's
        // rectangle has none.
        int shadow = 0, shadow_room = 0;
        for (int y = y1 + 3; y <= y2 + 2; ++y, shadow_room += 2)
            shadow += (p.ink(x2 + 1, y) ? 1 : 0) + (p.ink(x2 + 2, y) ? 1 : 0);
        for (int x = x1 + 3; x <= x2; ++x, shadow_room += 2)
            shadow += (p.ink(x, y2 + 1) ? 1 : 0) + (p.ink(x, y2 + 2) ? 1 : 0);
        if (4 * shadow >= 3 * shadow_room) return FoundFrame{x1, y1, x2, y2};
    }
    return std::nullopt;
}

// Frames, each found at its top left corner (a border going right and down, blank inside; a
// line may run on to its left, a screen's title rule under a box), then taken away with
// their drop shadow.
std::vector<FoundFrame> take_frames(Pixels& p) {
    std::vector<FoundFrame> frames;
    for (int y1 = 0; y1 + kMinFrameHigh <= Surface::kHeight; ++y1) {
        // Corners: ink with a border right and below, blank inside.
        std::vector<int> corners;
        if (p.rest.row_empty(y1)) continue;
        for_each_pixel(
            [&](int c) {
            const std::uint8_t ink = p.rest.byte(c, y1);
            if (!ink) return std::uint8_t{0};
            return static_cast<std::uint8_t>(ink & (p.rest.right_of(c, y1) | p.glyph.right_of(c, y1)) &
                                             (p.rest.byte(c, y1 + 1) | p.glyph.byte(c, y1 + 1)) &
                                             ~p.rest.right_of(c, y1 + 1));
            },
            [&](int x) { corners.push_back(x); });
        for (int x1 : corners) {
            if (x1 + kMinFrameWide > Surface::kWidth || !p.ink(x1, y1)) continue;  // taken by a frame found before
            int right = x1, y2 = y1;
            while (y2 + 1 < Surface::kHeight && p.edge(x1, y2 + 1)) ++y2;
            if (y2 - y1 + 1 < kMinFrameHigh) continue;
            // A box's title lies over its top edge, blanks between its words too.
            for (int x = right + 1; x < Surface::kWidth && x - right <= 9; ++x)
                if (p.edge(x, y1)) right = x;
            if (right - x1 + 1 < kMinFrameWide) continue;
            const std::optional<FoundFrame> f = frame_from(p, x1, y1, right, y2);
            if (!f) continue;
            frames.push_back(*f);
            p.mark_shape(f->x1, f->y1, f->x2 - f->x1 + 3, f->y2 - f->y1 + 3);
            p.clear(f->x1, f->y1, f->x2 - f->x1 + 1, 1);
            p.clear(f->x1, f->y2, f->x2 - f->x1 + 1, 1);
            p.clear(f->x1, f->y1, 1, f->y2 - f->y1 + 1);
            p.clear(f->x2, f->y1, 1, f->y2 - f->y1 + 1);
            p.clear(f->x2 + 1, f->y1 + 3, 2, f->y2 - f->y1);  // the shadow, right and below
            p.clear(f->x1 + 3, f->y2 + 1, f->x2 - f->x1, 2);
        }
    }
    return frames;
}

struct Segment {
    int x1, y1, x2, y2;  // across (y1 == y2) or down (x1 == x2)
};

// Rules: straight one-pixel lines across with nothing along either side that end at a glyph
// or a frame (a title's rules, or what a box leaves of them), taken away. Other lines are a
// picture's.
std::vector<Segment> take_rules(Pixels& p) {
    std::vector<Segment> lines;
    for (int y = 0; y < Surface::kHeight; ++y) {
        // Ink with nothing above or below it, a byte at a time.
        std::array<std::uint8_t, kBytesPerRow> thin{};
        bool any = false;
        for (int c = 0; c < kBytesPerRow; ++c) {
            thin[static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(p.rest.byte(c, y) & ~p.rest.byte(c, y - 1) & ~p.rest.byte(c, y + 1));
            any = any || thin[static_cast<std::size_t>(c)];
        }
        if (!any) continue;
        const auto thin_at = [&](int x) { return (thin[static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1; };
        for (int x = 0; x < Surface::kWidth;) {
            if (thin[static_cast<std::size_t>(x / 8)] == 0) {
                x = (x / 8 + 1) * 8;
                continue;
            }
            int end = x;
            while (end < Surface::kWidth && thin_at(end)) ++end;
            if (end - x >= kMinLine && (p.in_shape(x - 1, y) || p.in_shape(end, y))) {
                lines.push_back({x, y, end - 1, y});
                p.clear(x, y, end - x, 1);
            }
            x = end + 1;
        }
    }
    return lines;
}

}  // namespace

const std::vector<DrawnCell>& TextCells::render(const Surface& surface, CellMode mode, Charset charset,
                                                const FontRows* font, const std::bitset<256>& pictograms) {
    const CellGeometry g = geometry(mode);
    const std::size_t count = static_cast<std::size_t>(g.columns * g.rows);
    const auto cell_index = [&](int col, int row) { return static_cast<std::size_t>(row * g.columns + col); };
    const std::vector<FoundGlyph>* glyphs = font ? &finder_.find(surface, *font, pictograms) : nullptr;

    // The byte columns of each pixel row that changed since the cells were made.
    std::array<std::uint32_t, Surface::kHeight> changed{};
    bool any_change = false;
    for (int y = 0; y < Surface::kHeight; ++y) {
        const std::size_t row = static_cast<std::size_t>(y * kBytesPerRow);
        if (std::memcmp(surface.bits().data() + row, drawn_bits_.data() + row, kBytesPerRow) == 0) continue;
        for (int c = 0; c < kBytesPerRow; ++c)
            if (surface.bits()[row + static_cast<std::size_t>(c)] != drawn_bits_[row + static_cast<std::size_t>(c)])
                changed[static_cast<std::size_t>(y)] |= 1u << c;
        any_change = true;
    }
    // The cell as shown: a character, a line, or the picture of what is left (`rest`).
    const auto make_cell = [&](const Layout& layout, const Plane& rest, int col, int row) {
        const std::size_t at = cell_index(col, row);
        const std::uint8_t held = layout.held[at], ways = layout.ways[at];
        if (held == kCharacter) return layout.shown[at];
        const DrawnCell shown = picture(rest, charset, col * g.pixels_wide, row * g.pixels_high, g.pixels_high);
        // A frame's edge under a title shows below it, never between its characters.
        if (ways && held != kBeside) return line_cell(ways, charset);
        if (held != kFree)
            return shown.length == 1 && shown.bytes[0] == ' ' ? layout.shown[at]
                                                              : shown;  // ink beside a glyph's own pixels
        return shown;
    };
    // The glyphs where they were (a digit may have become another) and no pixel changed near a
    // frame or a rule outside them: the layout stands, with the new characters, and only the
    // changed cells are made again (a bar that moved, a value that changed).
    const auto place = [&](const FoundGlyph& f) {
        return cell_index(std::min((f.x + g.pixels_wide / 2) / g.pixels_wide, g.columns - 1),
                          std::min((f.y + g.pixels_high / 2) / g.pixels_high, g.rows - 1));
    };
    bool stands = valid_ && mode == mode_ && charset == charset_ && (font != nullptr) == had_font_ &&
                  cells_.size() == count && (glyphs ? glyphs->size() : 0) == glyphs_.size();
    for (std::size_t i = 0; stands && glyphs && i < glyphs->size(); ++i) {
        const FoundGlyph& now = (*glyphs)[i];
        const FoundGlyph& was = glyphs_[i];
        stands = now.x == was.x && now.y == was.y && now.inverted == was.inverted &&
                 (now.code == was.code || character_cell(now.code, charset).has_value());
    }
    for (int y = 0; stands && y < Surface::kHeight; ++y)
        for (std::uint32_t m = changed[static_cast<std::size_t>(y)] & line_busy_[static_cast<std::size_t>(y)];
             stands && m; m &= m - 1) {
            const std::size_t at = static_cast<std::size_t>(y * kBytesPerRow + std::countr_zero(m));
            stands = ((surface.bits()[at] ^ drawn_bits_[at]) & ~glyph_bits_[at]) == 0;  // only a glyph's own pixels
        }
    if (stands) {
        if (!any_change) return cells_;
        for (std::size_t i = 0; glyphs && i < glyphs->size(); ++i)
            if ((*glyphs)[i].code != glyphs_[i].code) {
                DrawnCell shown = *character_cell((*glyphs)[i].code, charset);
                shown.reverse = (*glyphs)[i].inverted;
                layout_.shown[place((*glyphs)[i])] = shown;
                cells_[place((*glyphs)[i])] = shown;
            }
        if (glyphs) glyphs_ = *glyphs;
        Plane rest;
        rest.bits = rest_bits_;
        for (int y = 0; y < Surface::kHeight; ++y)
            for (std::uint32_t m = changed[static_cast<std::size_t>(y)]; m; m &= m - 1) {
                const std::size_t at = static_cast<std::size_t>(y * kBytesPerRow + std::countr_zero(m));
                rest.bits[at] = static_cast<std::uint8_t>(surface.bits()[at] & ~glyph_bits_[at]);
            }
        for (int row = 0; row < g.rows; ++row) {
            std::uint32_t columns = 0;
            for (int y = row * g.pixels_high; y < (row + 1) * g.pixels_high; ++y)
                columns |= changed[static_cast<std::size_t>(y)];
            for (int col = 0; columns && col < g.columns; ++col)
                if ((columns >> (col * g.pixels_wide / 8)) & 1u)
                    cells_[cell_index(col, row)] = make_cell(layout_, rest, col, row);
        }
        rest_bits_ = rest.bits;
        drawn_bits_ = surface.bits();
        return cells_;
    }

    Layout next;
    next.held.assign(count, kFree);
    next.ways.assign(count, 0);
    next.shown.assign(count, DrawnCell::of(" "));
    Pixels p;
    p.rest.bits = surface.bits();

    // Characters: each in the cell nearest its top left corner; the rest of the cells its
    // eight pixels span are blank (reversed under a highlight). Glyphs never overlap, so two
    // never round to one cell.
    if (glyphs) {
        for (const FoundGlyph& f : *glyphs) {
            const std::optional<DrawnCell> shown = character_cell(f.code, charset);
            if (!shown) continue;  // no form in this charset: left as a picture
            const int col = std::min((f.x + g.pixels_wide / 2) / g.pixels_wide, g.columns - 1);
            const int row = std::min((f.y + g.pixels_high / 2) / g.pixels_high, g.rows - 1);
            p.glyph.set(f.x, f.y, 8, 8, true);
            p.mark_shape(f.x, f.y, 8, 8);
            p.clear(f.x, f.y, 8, 8);
            for (int r = row; r < row + 8 / g.pixels_high && r < g.rows; ++r)
                for (int c = col; c < col + 8 / g.pixels_wide && c < g.columns; ++c) {
                    const std::size_t at = cell_index(c, r);
                    const bool first = r == row && c == col;
                    if (next.held[at] == kCharacter || (!first && next.held[at] != kFree)) continue;
                    next.held[at] = first ? kCharacter : r == row ? kBeside : kBelow;
                    next.shown[at] = first ? *shown : DrawnCell::of(" ");
                    next.shown[at].reverse = f.inverted;
                }
        }
    }

    // Frames and rules, as the directions each cell's line leads; a frame's corner stays a
    // corner where a rule runs into it.
    std::vector<std::uint8_t> rule_ways(count, 0);
    std::vector<std::uint8_t>* into = &next.ways;
    const auto across = [&](int x1, int x2, int y) {
        const int row = y / g.pixels_high, c1 = x1 / g.pixels_wide, c2 = x2 / g.pixels_wide;
        for (int c = c1; c <= c2; ++c)
            (*into)[cell_index(c, row)] |=
                static_cast<std::uint8_t>((c > c1 || c1 == c2 ? kLeft : 0) | (c < c2 || c1 == c2 ? kRight : 0));
    };
    const auto down = [&](int x, int y1, int y2) {
        const int col = x / g.pixels_wide, r1 = y1 / g.pixels_high, r2 = y2 / g.pixels_high;
        for (int r = r1; r <= r2; ++r)
            (*into)[cell_index(col, r)] |=
                static_cast<std::uint8_t>((r > r1 || r1 == r2 ? kUp : 0) | (r < r2 || r1 == r2 ? kDown : 0));
    };
    // Where a change may move a frame or a rule: near them.
    line_busy_.fill(0);
    constexpr std::uint32_t kAllColumns = (1u << kBytesPerRow) - 1;
    const auto busy = [&](int y1, int y2, int x1, int x2) {
        std::uint32_t columns = 0;
        for (int c = std::max(0, x1 / 8); c <= std::min(kBytesPerRow - 1, x2 / 8); ++c) columns |= 1u << c;
        for (int y = std::max(0, y1); y <= std::min(Surface::kHeight - 1, y2); ++y)
            line_busy_[static_cast<std::size_t>(y)] |= columns & kAllColumns;
    };
    for (const FoundFrame& f : take_frames(p)) {
        busy(f.y1 - 1, f.y2 + 3, 0, Surface::kWidth - 1);
        across(f.x1, f.x2, f.y1);
        across(f.x1, f.x2, f.y2);
        down(f.x1, f.y1, f.y2);
        down(f.x2, f.y1, f.y2);
    }
    into = &rule_ways;
    for (const Segment& s : take_rules(p)) {
        busy(s.y1 - 1, s.y1 + 1, 0, Surface::kWidth - 1);
        across(s.x1, s.x2, s.y1);
    }
    for (std::size_t at = 0; at < count; ++at)
        if (!next.ways[at]) next.ways[at] = rule_ways[at];

    // With the characters and lines where they were, only the cell rows whose pixels changed
    // are made again: the pictures of a moving bar, say.
    const bool same_layout =
        valid_ && mode == mode_ && charset == charset_ && next == layout_ && cells_.size() == count;
    const int rows_per_band = g.pixels_high;
    for (int row = 0; row < g.rows; ++row) {
        if (same_layout) {
            const std::size_t from = static_cast<std::size_t>(row * rows_per_band * kBytesPerRow);
            const std::size_t size = static_cast<std::size_t>(rows_per_band * kBytesPerRow);
            if (std::equal(surface.bits().begin() + static_cast<std::ptrdiff_t>(from),
                           surface.bits().begin() + static_cast<std::ptrdiff_t>(from + size),
                           drawn_bits_.begin() + static_cast<std::ptrdiff_t>(from)))
                continue;
        } else if (row == 0) {
            cells_.assign(count, DrawnCell::of(" "));
        }
        for (int col = 0; col < g.columns; ++col) cells_[cell_index(col, row)] = make_cell(next, p.rest, col, row);
    }
    layout_ = std::move(next);
    rest_bits_ = p.rest.bits;
    glyph_bits_ = p.glyph.bits;
    glyphs_ = glyphs ? *glyphs : std::vector<FoundGlyph>{};
    valid_ = true;
    had_font_ = font != nullptr;
    mode_ = mode;
    charset_ = charset;
    drawn_bits_ = surface.bits();
    return cells_;
}

}  // namespace pc::host
