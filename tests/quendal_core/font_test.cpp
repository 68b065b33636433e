// The font drawn from its text art.
#include "quendal/ui/font.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Rows that are not given stay zero. The list may hold at most eight values, the size of the
// array.
std::array<std::uint8_t, 8> rows(std::initializer_list<int> r) {
    std::array<std::uint8_t, 8> out{};
    std::size_t i = 0;
    for (int v : r) out[i++] = static_cast<std::uint8_t>(v);
    return out;
}

TEST(Font, ProgramSymbolsReplaceEightCodes) {
    const pc::FontRows font = quendal::program_font();
    EXPECT_EQ(font[0x9C], rows({0x10, 0x7C, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0x00}));
    EXPECT_EQ(font[0xF6], rows({0x01, 0x04, 0x00, 0x10, 0x00, 0x40, 0x00, 0x80}));
    int changed = 0;
    // Arrays are compared whole, so a glyph counts once however many of its rows differ.
    for (int c = 0; c < 256; ++c) changed += font[c] != quendal::kFontBase[c];
    EXPECT_EQ(changed, 8);
}

TEST(Font, PrintableGlyphsAreDistinctSoTextReadsBack) {
    std::set<std::array<std::uint8_t, 8>> seen;
    const pc::FontRows font = quendal::program_font();
    for (int c = 1; c < 255; ++c) {
        if (c == ' ') continue;
        // The second member of insert's result is false when an equal glyph is already in the set,
        // which would make two codes impossible to tell apart on the screen.
        EXPECT_TRUE(seen.insert(font[c]).second) << "glyph " << c << " repeats another";
    }
}

}  // namespace
