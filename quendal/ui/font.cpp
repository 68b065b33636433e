// The program's font with its own symbols in place.
#include "quendal/ui/font.h"

namespace quendal {

void redefine_program_glyphs(pc::FontRows& font) {
    for (const ProgramGlyph& g : kProgramGlyphs) font[g.code] = g.rows;
}

pc::FontRows program_font() {
    pc::FontRows font = kFontBase;
    redefine_program_glyphs(font);
    return font;
}

}  // namespace quendal
