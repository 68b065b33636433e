#include "pc/host/text_cells.h"

#include <algorithm>
#include <array>

namespace pc::host {
namespace {

constexpr int kMinLine = 8;         // pixels: a shorter rule is a picture's
constexpr int kMinFrameWide = 12;   // pixels across and down a frame, borders included
constexpr int kMinFrameHigh = 7;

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

// The pixels still to show, and those a glyph took.
struct Pixels {
    Surface rest;
    std::vector<bool> glyph = std::vector<bool>(static_cast<std::size_t>(Surface::kWidth * Surface::kHeight), false);
    std::vector<bool> shape = glyph;   // under a glyph, a frame or its shadow

    bool in_shape(int x, int y) const {
        return x >= 0 && y >= 0 && x < Surface::kWidth && y < Surface::kHeight &&
               shape[static_cast<std::size_t>(y * Surface::kWidth + x)];
    }
    void mark_shape(int x, int y, int w, int h) {
        for (int dy = 0; dy < h; ++dy)
            for (int dx = 0; dx < w; ++dx)
                if (x + dx < Surface::kWidth && y + dy < Surface::kHeight)
                    shape[static_cast<std::size_t>((y + dy) * Surface::kWidth + x + dx)] = true;
    }

    bool ink(int x, int y) const { return rest.pixel(x, y); }
    bool under_glyph(int x, int y) const {
        return x >= 0 && y >= 0 && x < Surface::kWidth && y < Surface::kHeight &&
               glyph[static_cast<std::size_t>(y * Surface::kWidth + x)];
    }
    // A frame's border may run under a glyph drawn over it (a box's title on its top edge).
    bool edge(int x, int y) const { return ink(x, y) || under_glyph(x, y); }
    void clear(int x, int y, int w, int h) {
        for (int dy = 0; dy < h; ++dy)
            for (int dx = 0; dx < w; ++dx) rest.set_pixel(x + dx, y + dy, false);
    }
};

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
        for (int y = y1 + 3; y <= y2 + 2; ++y, shadow_room += 2) shadow += (p.ink(x2 + 1, y) ? 1 : 0) + (p.ink(x2 + 2, y) ? 1 : 0);
        for (int x = x1 + 3; x <= x2; ++x, shadow_room += 2) shadow += (p.ink(x, y2 + 1) ? 1 : 0) + (p.ink(x, y2 + 2) ? 1 : 0);
        if (4 * shadow >= 3 * shadow_room) return FoundFrame{x1, y1, x2, y2};
    }
    return std::nullopt;
}

// Frames, each found at its top left corner (a border going right and down; a line may run
// on to its left, a screen's title rule under a box), then taken away with their drop shadow.
std::vector<FoundFrame> take_frames(Pixels& p) {
    std::vector<FoundFrame> frames;
    for (int y1 = 0; y1 + kMinFrameHigh <= Surface::kHeight; ++y1)
        for (int x1 = 0; x1 + kMinFrameWide <= Surface::kWidth; ++x1) {
            if (!p.ink(x1, y1) || !p.edge(x1 + 1, y1) || !p.edge(x1, y1 + 1))
                continue;
            int right = x1, y2 = y1;
            // A box's title lies over its top edge, blanks between its words too.
            for (int x = right + 1; x < Surface::kWidth && x - right <= 9; ++x)
                if (p.edge(x, y1)) right = x;
            while (y2 + 1 < Surface::kHeight && p.edge(x1, y2 + 1)) ++y2;
            if (y2 - y1 + 1 < kMinFrameHigh || right - x1 + 1 < kMinFrameWide) continue;
            const std::optional<FoundFrame> f = frame_from(p, x1, y1, right, y2);
            if (!f) continue;
            frames.push_back(*f);
            p.mark_shape(f->x1, f->y1, f->x2 - f->x1 + 3, f->y2 - f->y1 + 3);
            p.clear(f->x1, f->y1, f->x2 - f->x1 + 1, 1);
            p.clear(f->x1, f->y2, f->x2 - f->x1 + 1, 1);
            p.clear(f->x1, f->y1, 1, f->y2 - f->y1 + 1);
            p.clear(f->x2, f->y1, 1, f->y2 - f->y1 + 1);
            p.clear(f->x2 + 1, f->y1 + 3, 2, f->y2 - f->y1);   // the shadow, right and below
            p.clear(f->x1 + 3, f->y2 + 1, f->x2 - f->x1, 2);
        }
    return frames;
}

struct Segment {
    int x1, y1, x2, y2;   // across (y1 == y2) or down (x1 == x2)
};

// Rules: straight one-pixel lines across with nothing along either side that end at a glyph
// or a frame (a title's rules, or what a box leaves of them), taken away. Other lines are a
// picture's.
std::vector<Segment> take_rules(Pixels& p) {
    std::vector<Segment> lines;
    for (int y = 0; y < Surface::kHeight; ++y)
        for (int x = 0; x < Surface::kWidth;) {
            int end = x;
            while (end < Surface::kWidth && p.ink(end, y) && !p.ink(end, y - 1) && !p.ink(end, y + 1)) ++end;
            const bool ends_at_shape = p.in_shape(x - 1, y) || p.in_shape(end, y);
            if (end - x >= kMinLine && ends_at_shape) {
                lines.push_back({x, y, end - 1, y});
                p.clear(x, y, end - x, 1);
            }
            x = end + 1;
        }
    return lines;
}

}  // namespace

const std::vector<DrawnCell>& TextCells::render(const Surface& surface, CellMode mode, Charset charset,
                                                const FontRows* font, const std::bitset<256>& pictograms) {
    const CellGeometry g = geometry(mode);
    const auto cell_index = [&](int col, int row) { return static_cast<std::size_t>(row * g.columns + col); };
    // What took a cell: a character, a cell beside it on its row, one below it.
    enum class Held : std::uint8_t { Free, Character, Beside, Below };
    std::vector<Held> held(static_cast<std::size_t>(g.columns * g.rows), Held::Free);
    cells_.assign(held.size(), DrawnCell::of(" "));
    Pixels p{surface};

    // Characters: each in the cell nearest its top left corner; the rest of the cells its
    // eight pixels span are blank (reversed under a highlight). Glyphs never overlap, so two
    // never round to one cell.
    if (font) {
        for (const FoundGlyph& f : finder_.find(surface, *font, pictograms)) {
            const std::optional<DrawnCell> shown = character_cell(f.code, charset);
            if (!shown) continue;   // no form in this charset: left as a picture
            const int col = std::min((f.x + g.pixels_wide / 2) / g.pixels_wide, g.columns - 1);
            const int row = std::min((f.y + g.pixels_high / 2) / g.pixels_high, g.rows - 1);
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 8; ++dx) p.glyph[static_cast<std::size_t>((f.y + dy) * Surface::kWidth + f.x + dx)] = true;
            p.mark_shape(f.x, f.y, 8, 8);
            p.clear(f.x, f.y, 8, 8);
            for (int r = row; r < row + 8 / g.pixels_high && r < g.rows; ++r)
                for (int c = col; c < col + 8 / g.pixels_wide && c < g.columns; ++c) {
                    const std::size_t at = cell_index(c, r);
                    const bool first = r == row && c == col;
                    if (held[at] == Held::Character || (!first && held[at] != Held::Free)) continue;
                    held[at] = first ? Held::Character : r == row ? Held::Beside : Held::Below;
                    cells_[at] = first ? *shown : DrawnCell::of(" ");
                    cells_[at].reverse = f.inverted;
                }
        }
    }

    // Frames and rules, as the directions each cell's line leads; a frame's corner stays a
    // corner where a rule runs into it.
    std::vector<std::uint8_t> frame_ways(held.size(), 0), rule_ways(held.size(), 0);
    std::vector<std::uint8_t>* into = &frame_ways;
    const auto across = [&](int x1, int x2, int y) {
        const int row = y / g.pixels_high, c1 = x1 / g.pixels_wide, c2 = x2 / g.pixels_wide;
        for (int c = c1; c <= c2; ++c)
            (*into)[cell_index(c, row)] |= static_cast<std::uint8_t>((c > c1 || c1 == c2 ? kLeft : 0) | (c < c2 || c1 == c2 ? kRight : 0));
    };
    const auto down = [&](int x, int y1, int y2) {
        const int col = x / g.pixels_wide, r1 = y1 / g.pixels_high, r2 = y2 / g.pixels_high;
        for (int r = r1; r <= r2; ++r)
            (*into)[cell_index(col, r)] |= static_cast<std::uint8_t>((r > r1 || r1 == r2 ? kUp : 0) | (r < r2 || r1 == r2 ? kDown : 0));
    };
    for (const FoundFrame& f : take_frames(p)) {
        across(f.x1, f.x2, f.y1);
        across(f.x1, f.x2, f.y2);
        down(f.x1, f.y1, f.y2);
        down(f.x2, f.y1, f.y2);
    }
    into = &rule_ways;
    for (const Segment& s : take_rules(p)) across(s.x1, s.x2, s.y1);

    for (int row = 0; row < g.rows; ++row)
        for (int col = 0; col < g.columns; ++col) {
            const std::size_t at = cell_index(col, row);
            if (held[at] == Held::Character) continue;
            const DrawnCell picture = cell_picture(p.rest, charset, col * g.pixels_wide, row * g.pixels_high, g.pixels_wide,
                                                   g.pixels_high);
            const std::uint8_t ways = frame_ways[at] ? frame_ways[at] : rule_ways[at];
            if (ways && held[at] != Held::Beside) {
                // A frame's edge under a title shows below it, never between its characters.
                cells_[at] = line_cell(ways, charset);
            } else if (held[at] != Held::Free) {
                if (picture.text() != " ") cells_[at] = picture;   // ink beside a glyph's own pixels
            } else {
                cells_[at] = picture;
            }
        }
    return cells_;
}

}  // namespace pc::host
