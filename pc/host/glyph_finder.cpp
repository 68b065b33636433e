#include "pc/host/glyph_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace pc::host {
namespace {

constexpr int kBytesPerRow = Surface::kWidth / 8;
constexpr int kNearDistance = 2;  // pixels a glyph beside a line may differ by
constexpr int kShortLine = 2;     // finds in a line that may be a picture's
constexpr int kThinInk = 10;      // pixels: a short line of thinner glyphs ('_', '-', '.') is a picture's
constexpr int kLineBlanks = 2;    // blank windows a line runs across (spaces between words)
constexpr int kNearInk = 6;       // pixels of ink (or of background) a window needs for that
using Bits = std::array<std::uint8_t, Surface::kWidth * Surface::kHeight / 8>;

// The eight pixels of row `y` from `x` on, leftmost in the top bit.
std::uint8_t row_byte(const Bits& bits, int x, int y) {
    const std::size_t at = static_cast<std::size_t>(y * kBytesPerRow + x / 8);
    const int shift = x % 8;
    unsigned v = static_cast<unsigned>(bits[at]) << 8;
    if (shift && x / 8 + 1 < kBytesPerRow) v |= bits[at + 1];
    return static_cast<std::uint8_t>(v >> (8 - shift));
}

// The 8 x 8 window at (x, y), top row in the top byte.
std::uint64_t window(const Bits& bits, int x, int y) {
    std::uint64_t key = 0;
    for (int r = 0; r < 8; ++r) key = key << 8 | row_byte(bits, x, y + r);
    return key;
}

std::uint64_t glyph_key(const std::array<std::uint8_t, 8>& rows) {
    std::uint64_t key = 0;
    for (std::uint8_t r : rows) key = key << 8 | r;
    return key;
}

bool printable_ascii(int code) { return code > 0x20 && code < 0x7F; }

// Pixel (x, y) of the surface; outside it, background.
bool ink_at(const Bits& bits, int x, int y) {
    if (x < 0 || y < 0 || x >= Surface::kWidth || y >= Surface::kHeight) return false;
    return (bits[static_cast<std::size_t>(y * kBytesPerRow + x / 8)] >> (7 - x % 8)) & 1;
}

// The eight pixels of row y from x on, as row_byte, background above and below the surface.
std::uint8_t row_or_blank(const Bits& bits, int x, int y) {
    return y < 0 || y >= Surface::kHeight ? 0 : row_byte(bits, x, y);
}

int ones(unsigned v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

// Whether the window's ink runs on past one of its edges, two pixels or more: a glyph of a
// short line is then a piece of a larger picture that happens to look like one (the top of a
// bar as '|'). A rule or a frame running into a glyph's side touches it at one pixel.
bool runs_on(const Bits& bits, int x, int y) {
    const int up = ones(row_or_blank(bits, x, y) & row_or_blank(bits, x, y - 1));
    const int below = ones(row_or_blank(bits, x, y + 7) & row_or_blank(bits, x, y + 8));
    int left = 0, right = 0;
    for (int d = 0; d < 8; ++d) {
        left += ink_at(bits, x, y + d) && ink_at(bits, x - 1, y + d);
        right += ink_at(bits, x + 7, y + d) && ink_at(bits, x + 8, y + d);
    }
    return std::max({up, below, left, right}) >= 2;
}

// Whether a straight line runs through the window: ink on both sides of one row or one
// column carried on past both edges (a frame's edge read as '_', a bar's side as '|').
bool crossed_by_line(const Bits& bits, int x, int y) {
    if (row_or_blank(bits, x, y - 1) & row_or_blank(bits, x, y) & row_or_blank(bits, x, y + 7) &
        row_or_blank(bits, x, y + 8))
        return true;
    for (int d = 0; d < 8; ++d)
        if (ink_at(bits, x - 1, y + d) && ink_at(bits, x, y + d) && ink_at(bits, x + 7, y + d) &&
            ink_at(bits, x + 8, y + d))
            return true;
    return false;
}

}  // namespace

bool is_character_code(std::uint8_t code, const std::bitset<256>& pictograms) {
    if (pictograms[code]) return false;
    if (code == 0 || code == 0x20 || code == 0xFF) return false;  // blanks
    return code < 0xB0 || code > 0xDF;                            // shades, box drawing, blocks
}

void GlyphFinder::index(const FontRows& font, const std::bitset<256>& pictograms) {
    font_ = font;
    pictograms_ = pictograms;
    table_.fill(Slot{});
    for (auto& seen : row_seen_) seen.reset();
    // Where two codes share a glyph: printable ASCII first, then the lowest code; a plain
    // glyph before an inverted one.
    std::array<int, 256> order{};
    std::iota(order.begin(), order.end(), 0);
    std::stable_partition(order.begin(), order.end(), [](int c) { return printable_ascii(c); });
    for (bool inverted : {false, true})
        for (int code : order) {
            const auto c = static_cast<std::uint8_t>(code);
            if (!is_character_code(c, pictograms)) continue;
            std::uint64_t key = glyph_key(font[c]);
            if (inverted) key = ~key;
            if (key == 0 || key == ~std::uint64_t{0}) continue;
            std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 53) % kSlots;
            while (table_[at].used && table_[at].key != key) at = (at + 1) % kSlots;
            if (table_[at].used) continue;
            table_[at] = Slot{key, c, inverted, true};
            for (int r = 0; r < 8; ++r)
                row_seen_[static_cast<std::size_t>(r)].set(static_cast<std::size_t>((key >> (56 - 8 * r)) & 0xFF));
        }
    for (int code = 0; code < 256; ++code)
        ink_[static_cast<std::size_t>(code)] =
            static_cast<std::uint8_t>(std::popcount(glyph_key(font[static_cast<std::size_t>(code)])));
    indexed_ = true;
    seen_valid_ = false;
}

const GlyphFinder::Slot* GlyphFinder::lookup(std::uint64_t key) const {
    for (std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 53) % kSlots;;
         at = (at + 1) % kSlots) {
        if (!table_[at].used) return nullptr;
        if (table_[at].key == key) return &table_[at];
    }
}

void GlyphFinder::match_row(const Surface& surface, int y, std::uint32_t columns) {
    const Bits& bits = surface.bits();
    // The windows over a changed byte column are matched again, the others kept.
    const auto dirty = [columns](int x) { return ((columns >> (x / 8)) | (columns >> ((x + 7) / 8))) & 1u; };
    std::vector<FoundGlyph>& out = candidates_[static_cast<std::size_t>(y)];
    // The matches of the windows matched again, as they were and as they are now.
    const std::size_t before_from = rematched_before_.size(), after_from = rematched_after_.size();
    for (const FoundGlyph& f : out)
        if (dirty(f.x)) rematched_before_.push_back(f);
    std::erase_if(out, [&](const FoundGlyph& f) { return dirty(f.x); });
    // The eight rows of each byte column as one word, top row in the top byte: a window at a
    // pixel offset is two neighbouring columns' words shifted into one.
    std::array<std::uint64_t, kBytesPerRow + 1> column{};
    for (int c = 0; c < kBytesPerRow; ++c)
        for (int r = 0; r < 8; ++r)
            column[static_cast<std::size_t>(c)] =
                column[static_cast<std::size_t>(c)] << 8 | bits[static_cast<std::size_t>((y + r) * kBytesPerRow + c)];
    constexpr std::uint64_t kEachByte = 0x0101010101010101ull;
    for (int x = 0; x < kWindowColumns; ++x) {
        if (!dirty(x)) {
            // On to the first window over the next changed byte column.
            const std::uint32_t ahead = columns >> (x / 8 + 1);
            if (!ahead) break;
            x = std::max(x, 8 * (x / 8 + 1 + std::countr_zero(ahead)) - 8);
            continue;
        }
        const std::size_t c = static_cast<std::size_t>(x / 8);
        const int shift = x % 8;
        const std::uint64_t key = shift == 0
                                      ? column[c]
                                      : ((column[c] << shift) & (kEachByte * ((0xFFu << shift) & 0xFFu))) |
                                            ((column[c + 1] >> (8 - shift)) & (kEachByte * (0xFFu >> (8 - shift))));
        if (key == 0 || key == ~std::uint64_t{0}) continue;
        if (const Slot* s = lookup(key)) {
            out.push_back(FoundGlyph{x, y, s->code, s->inverted});
            rematched_after_.push_back(out.back());
        }
    }
    const auto by_x = [](const FoundGlyph& a, const FoundGlyph& b) { return a.x < b.x; };
    std::sort(rematched_before_.begin() + static_cast<std::ptrdiff_t>(before_from), rematched_before_.end(), by_x);
    if (!std::equal(rematched_before_.begin() + static_cast<std::ptrdiff_t>(before_from), rematched_before_.end(),
                    rematched_after_.begin() + static_cast<std::ptrdiff_t>(after_from), rematched_after_.end()))
        candidates_changed_ = true;
}

bool GlyphFinder::only_values_changed(const Surface& surface,
                                      const std::array<std::uint32_t, Surface::kHeight>& changed) {
    const Bits& bits = surface.bits();
    if (rematched_before_.size() != rematched_after_.size()) return false;
    Bits swapped{};                                           // the pixels of the glyphs that became others
    std::vector<std::pair<std::size_t, std::uint8_t>> codes;  // found_ index, new code
    for (std::size_t i = 0; i < rematched_after_.size(); ++i) {
        const FoundGlyph& was = rematched_before_[i];
        const FoundGlyph& now = rematched_after_[i];
        if (was.x != now.x || was.y != now.y || was.inverted != now.inverted) return false;
        if (was.code == now.code) continue;
        // A character of a line that became another of its kind, standing as the old one did.
        const auto in_found = std::find(found_.begin(), found_.end(), was);
        if (in_found == found_.end() || !printable_ascii(was.code) || !printable_ascii(now.code) ||
            ink_[was.code] < kThinInk || ink_[now.code] < kThinInk || crossed_by_line(bits, now.x, now.y) ||
            runs_on(bits, now.x, now.y))
            return false;
        codes.emplace_back(static_cast<std::size_t>(in_found - found_.begin()), now.code);
        for (int dy = 0; dy < 8; ++dy) {
            const std::size_t at = static_cast<std::size_t>((now.y + dy) * kBytesPerRow + now.x / 8);
            swapped[at] |= static_cast<std::uint8_t>(0xFFu >> (now.x % 8));
            if (now.x % 8) swapped[at + 1] |= static_cast<std::uint8_t>(0xFFu << (8 - now.x % 8));
        }
    }
    // Nothing else changed where settling looks.
    for (int y = 0; y < Surface::kHeight; ++y)
        for (std::uint32_t m = changed[static_cast<std::size_t>(y)] & near_[static_cast<std::size_t>(y)]; m;
             m &= m - 1) {
            const std::size_t at = static_cast<std::size_t>(y * kBytesPerRow + std::countr_zero(m));
            if ((bits[at] ^ seen_[at]) & ~swapped[at]) return false;
        }
    for (const auto& [index, code] : codes) found_[index].code = code;
    found_other_ = !codes.empty();
    return true;
}

void GlyphFinder::settle(const Surface& surface) {
    // Every match but those a straight line runs through.
    std::vector<FoundGlyph>& all = all_;
    all.clear();
    for (const auto& row : candidates_)
        for (const FoundGlyph& f : row)
            if (f.inverted || !crossed_by_line(surface.bits(), f.x, f.y)) all.push_back(f);
    // Where each find stands, to count the finds of its line.
    // Kept from settling to settling, all -1 and 0 between: only the places used are reset.
    std::vector<std::int16_t>& at = at_;
    if (at.empty()) at.assign(static_cast<std::size_t>(Surface::kWidth * Surface::kHeight), -1);
    const auto place = [](int x, int y) { return static_cast<std::size_t>(y * Surface::kWidth + x); };
    for (std::size_t i = 0; i < all.size(); ++i) at[place(all[i].x, all[i].y)] = static_cast<std::int16_t>(i);
    const auto found_at = [&](int x, int y) { return x >= 0 && x < kWindowColumns && at[place(x, y)] >= 0; };
    // The finds of each one's line: eight pixels apart on its row, across up to two blanks.
    const Bits& bits = surface.bits();
    const auto line_from = [&](int x, int y, int step) {
        int n = 0;
        for (int blanks = 0; x >= 0 && x < kWindowColumns; x += step) {
            if (found_at(x, y)) {
                ++n;
                blanks = 0;
            } else if (window(bits, x, y) != 0 || ++blanks > kLineBlanks) {
                break;
            }
        }
        return n;
    };
    std::vector<int>& line = line_;
    line.resize(all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        line[i] = 1 + line_from(all[i].x - 8, all[i].y, -8) + line_from(all[i].x + 8, all[i].y, 8);
    std::vector<std::size_t>& order = order_;
    order.resize(all.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (line[a] != line[b]) return line[a] > line[b];
        const bool pa = printable_ascii(all[a].code), pb = printable_ascii(all[b].code);
        if (pa != pb) return pa;
        if (all[a].inverted != all[b].inverted) return !all[a].inverted;
        return all[a].y != all[b].y ? all[a].y < all[b].y : all[a].x < all[b].x;
    });
    // The pixels glyphs took, one bit a pixel as the surface holds them; a window covers two
    // bytes of each of its rows.
    Bits& taken = taken_;
    const auto masks = [](int x) {
        const int shift = x % 8;
        return std::pair<std::uint8_t, std::uint8_t>(static_cast<std::uint8_t>(0xFFu >> shift),
                                                     static_cast<std::uint8_t>(0xFFu << (8 - shift)));
    };
    const auto byte_at = [](int x, int y) { return static_cast<std::size_t>(y * kBytesPerRow + x / 8); };
    const auto free_at = [&](int x, int y) {
        if (x < 0 || x >= kWindowColumns) return false;
        const auto [left, right] = masks(x);
        for (int dy = 0; dy < 8; ++dy) {
            const std::size_t at = byte_at(x, y + dy);
            if ((taken[at] & left) || (x % 8 && (taken[at + 1] & right))) return false;
        }
        return true;
    };
    const auto take = [&](const FoundGlyph& g) {
        const auto [left, right] = masks(g.x);
        for (int dy = 0; dy < 8; ++dy) {
            const std::size_t at = byte_at(g.x, g.y + dy);
            taken[at] |= left;
            if (g.x % 8) taken[at + 1] |= right;
        }
        found_.push_back(g);
    };
    // A highlight covers whole cells: the inverted blanks beside an inverted glyph are its own,
    // taken with it before a chance match across them.
    const auto take_highlight = [&](const FoundGlyph g) {
        for (int step : {-8, 8})
            for (int x = g.x + step; free_at(x, g.y) && window(bits, x, g.y) == ~std::uint64_t{0}; x += step)
                take(FoundGlyph{x, g.y, ' ', true});
    };
    found_.clear();
    for (std::size_t i : order) {
        const FoundGlyph& g = all[i];
        if (line[i] <= kShortLine && !g.inverted && runs_on(surface.bits(), g.x, g.y)) continue;
        if (line[i] <= kShortLine && !g.inverted && ink_[g.code] < kThinInk) continue;
        if (!free_at(g.x, g.y)) continue;
        take(g);
        if (g.inverted) take_highlight(g);
    }
    // A line's end may carry a stray pixel (a title's rule is drawn up to its first glyph's
    // first column): a window beside a line one pixel off a glyph reads as that glyph.
    const std::size_t exact = found_.size();
    for (std::size_t i = 0; i < exact; ++i)
        for (int step : {-8, 8}) {
            const int x = found_[i].x + step, y = found_[i].y;
            if (!free_at(x, y)) continue;
            const std::uint64_t key = window(bits, x, y);
            if (key == 0 || key == ~std::uint64_t{0}) continue;
            // One pixel changes one row: the other seven must be rows some glyph has.
            int odd_row = -1, odd_rows = 0;
            for (int r = 0; r < 8; ++r)
                if (!row_seen_[static_cast<std::size_t>(r)][(key >> (56 - 8 * r)) & 0xFF]) {
                    odd_row = r;
                    ++odd_rows;
                }
            if (odd_rows > 1) continue;
            const int first = odd_rows ? 8 * (7 - odd_row) : 0, last = odd_rows ? first + 8 : 64;
            for (int bit = first; bit < last; ++bit)
                if (const Slot* near = lookup(key ^ (std::uint64_t{1} << bit)); near && ink_[near->code] >= kNearInk) {
                    take(FoundGlyph{x, y, near->code, near->inverted});
                    break;
                }
        }
    for (std::size_t i = exact; i < found_.size(); ++i)
        if (found_[i].inverted && found_[i].code != ' ') take_highlight(found_[i]);
    // The blanks between the words of a line are its spaces.
    const std::size_t words = found_.size();
    for (std::size_t i = 0; i < words; ++i) {
        const int y = found_[i].y;
        int x = found_[i].x + 8;
        int blanks = 0;
        while (blanks < kLineBlanks && free_at(x + 8 * blanks, y) && window(bits, x + 8 * blanks, y) == 0) ++blanks;
        const int next = x + 8 * blanks;
        if (blanks == 0 || next >= kWindowColumns) continue;
        const bool more =
            ink_at(taken, next, y) && std::any_of(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(words),
                                                  [&](const FoundGlyph& f) { return f.y == y && f.x == next; });
        for (int k = 0; more && k < blanks; ++k) take(FoundGlyph{x + 8 * k, y, ' ', false});
    }
    for (const FoundGlyph& f : all) at[place(f.x, f.y)] = -1;
    for (const FoundGlyph& g : found_)
        for (int dy = 0; dy < 8; ++dy) {
            taken[byte_at(g.x, g.y + dy)] = 0;
            if (g.x % 8) taken[byte_at(g.x, g.y + dy) + 1] = 0;
        }
}

const std::vector<FoundGlyph>& GlyphFinder::find(const Surface& surface, const FontRows& font,
                                                 const std::bitset<256>& pictograms) {
    if (!indexed_ || pictograms != pictograms_ || font != font_) index(font, pictograms);
    const Bits& bits = surface.bits();
    found_other_ = false;
    if (seen_valid_ && bits == seen_) return found_;
    // The byte columns of each row that changed since the last look (all, the first time).
    std::array<std::uint32_t, Surface::kHeight> changed{};
    for (int y = 0; y < Surface::kHeight; ++y) {
        const std::size_t row = static_cast<std::size_t>(y * kBytesPerRow);
        if (seen_valid_ && std::memcmp(bits.data() + row, seen_.data() + row, kBytesPerRow) == 0) continue;
        for (int c = 0; c < kBytesPerRow; ++c)
            if (!seen_valid_ || bits[row + static_cast<std::size_t>(c)] != seen_[row + static_cast<std::size_t>(c)])
                changed[static_cast<std::size_t>(y)] |= 1u << c;
    }
    candidates_changed_ = !seen_valid_;
    rematched_before_.clear();
    rematched_after_.clear();
    for (int y = 0; y < kWindowRows; ++y) {
        std::uint32_t columns = 0;
        for (int r = 0; r < 8; ++r) columns |= changed[static_cast<std::size_t>(y + r)];
        if (columns) match_row(surface, y, columns);
    }
    // Values redrawn in place (digits that became others): the same glyphs with new codes.
    const bool values_only = seen_valid_ && candidates_changed_ && only_values_changed(surface, changed);
    seen_ = bits;
    seen_valid_ = true;
    if (values_only) return found_;
    // The same matches, and no change near any (where settling looks: the windows of its
    // line and the pixels around it): the glyphs are those found last time.
    bool near = false;
    for (int y = 0; y < Surface::kHeight && !near; ++y)
        near = (changed[static_cast<std::size_t>(y)] & near_[static_cast<std::size_t>(y)]) != 0;
    if (!candidates_changed_ && !near) return found_;
    last_found_.swap(found_);
    settle(surface);
    found_other_ = found_ != last_found_;
    near_.fill(0);
    for (const auto& row : candidates_)
        for (const FoundGlyph& f : row) {
            const int c1 = std::max(0, (f.x - 8 * (kLineBlanks + 1) - 1) / 8);
            const int c2 = std::min(kBytesPerRow - 1, (f.x + 8 * (kLineBlanks + 2)) / 8);
            std::uint32_t columns = 0;
            for (int c = c1; c <= c2; ++c) columns |= 1u << c;
            for (int y = std::max(0, f.y - 1); y <= std::min(Surface::kHeight - 1, f.y + 8); ++y)
                near_[static_cast<std::size_t>(y)] |= columns;
        }
    return found_;
}

}  // namespace pc::host
