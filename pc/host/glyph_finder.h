// The program's text found on the surface at any pixel offset: every 8 x 8 window that is a
// character's glyph of the program's font, or the glyph inverted (a highlight), wherever the
// program put it. Overlapping finds are settled for the longest line (characters eight pixels
// apart on one row), so a line is never cut by a chance match across two of its glyphs.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "pc/video.h"

namespace pc::host {

struct FoundGlyph {
    int x, y;           // top-left pixel
    std::uint8_t code;  // ' ' for a blank between the words of a line or beside a highlighted glyph
    bool inverted;
    friend bool operator==(const FoundGlyph&, const FoundGlyph&) = default;
};

// The codes read as characters: none of the pictograms, blanks, shades, blocks or box-drawing
// pieces (lines and bars are pictures, frames are drawn apart).
bool is_character_code(std::uint8_t code, const std::bitset<256>& pictograms);

class GlyphFinder {
public:
    // The glyphs on `surface`, none overlapping, in no particular order. Only the rows of
    // windows whose pixels changed since the last call are matched again.
    const std::vector<FoundGlyph>& find(const Surface& surface, const FontRows& font,
                                        const std::bitset<256>& pictograms);
    // Whether the last find found other glyphs than the one before it.
    bool found_other() const { return found_other_; }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint8_t code = 0;
        bool inverted = false;
        bool used = false;
    };
    static constexpr int kWindowRows = Surface::kHeight - 7;
    static constexpr int kWindowColumns = Surface::kWidth - 7;
    static constexpr std::size_t kSlots =
        2048;  // four times the most keys (every glyph and its inverse): a miss ends soon

    void index(const FontRows& font, const std::bitset<256>& pictograms);
    const Slot* lookup(std::uint64_t key) const;
    void match_row(const Surface& surface, int y, std::uint32_t columns);
    void settle(const Surface& surface);
    // When the only change near the glyphs is characters of lines redrawn as others in place,
    // takes the new codes into the glyphs found and says so; else false, nothing changed.
    bool only_values_changed(const Surface& surface, const std::array<std::uint32_t, Surface::kHeight>& changed);

    FontRows font_{};
    std::bitset<256> pictograms_;
    bool indexed_ = false;
    std::array<Slot, kSlots> table_{};
    std::array<std::uint8_t, 256> ink_{};       // pixels of ink of each code's glyph
    std::array<std::bitset<256>, 8> row_seen_;  // the bytes each row of some glyph has, to pass over a window early
    std::vector<std::int16_t> at_;              // settling: the find at each pixel, -1 for none
    std::array<std::uint8_t, Surface::kWidth * Surface::kHeight / 8> taken_{};  // settling: pixels a glyph took
    std::vector<FoundGlyph> all_, last_found_;  // settling: the matches; the glyphs found before
    std::vector<int> line_;
    std::vector<FoundGlyph> rematched_before_, rematched_after_;  // this look's windows matched again, before and now
    std::vector<std::size_t> order_;
    std::array<std::uint8_t, Surface::kWidth * Surface::kHeight / 8> seen_{};  // the surface last matched
    bool seen_valid_ = false;
    std::array<std::vector<FoundGlyph>, kWindowRows> candidates_;  // by window top row
    std::vector<FoundGlyph> found_;
    bool candidates_changed_ = false;  // since the last settling
    bool found_other_ = true;
    std::array<std::uint32_t, Surface::kHeight> near_{};  // per pixel row, the byte columns settling looks at
};

}  // namespace pc::host
