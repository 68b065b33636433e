// The program's 8 x 8 font: code page 437 glyphs (generated from font8x8.txt at build time)
// and the eight symbols that replace some of them at start-up.
#pragma once
#include <array>
#include <cstdint>

#include "pc/video.h"

namespace quendal {

struct ProgramGlyph {
    std::uint8_t code;
    std::array<std::uint8_t, 8> rows;
};

extern const pc::FontRows kFontBase;
extern const std::array<ProgramGlyph, 8> kProgramGlyphs;

// Puts the eight program symbols in place of their codes.
void redefine_program_glyphs(pc::FontRows& font);
// The font as the program draws with it after start-up (base plus the program symbols).
pc::FontRows program_font();

}  // namespace quendal
