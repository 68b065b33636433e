// The 240 x 64 surface as terminal character cells. Pixel modes: Unicode quadrant blocks
// (2 x 2 pixels a cell), half blocks (1 x 2), braille (2 x 4) or plain ASCII (2 x 2). Text
// modes, for small terminals: 4 x 4 (text) or 4 x 8 (text-small) pixels a cell, each
// character the program drew shown as that character in the nearest cell, frames and lines in
// line-drawing characters, the rest as braille, half block or ASCII pictures (text_cells.h).
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/video.h"

namespace pc::host {

enum class CellMode { Quadrants, HalfBlocks, Braille, Ascii, Text, TextSmall };

// What the terminal can draw: any Unicode; the Linux console's font (code page 437 and half
// blocks, no quadrants or braille); or ASCII only (no UTF-8).
enum class Charset { Unicode, LinuxConsole, Ascii };

// Text and text-small: characters as characters.
constexpr bool is_text_mode(CellMode mode) { return mode == CellMode::Text || mode == CellMode::TextSmall; }

struct CellGeometry {
    int pixels_wide;  // pixels per terminal cell
    int pixels_high;
    int columns;  // terminal cells for the whole surface
    int rows;
};
CellGeometry geometry(CellMode mode);

// The largest mode for a terminal of `columns` x `rows` that leaves a row for the status line
// (else the largest that fits at all): quadrants, braille, then the text modes; on the Linux
// console half blocks, ASCII, then the text modes; without UTF-8 ASCII, then the text modes.
// Nothing when even text-small does not fit.
std::optional<CellMode> choose_mode(int columns, int rows, Charset charset);

// "quadrants", "halfblocks", "braille", "ascii", "text", "text-small".
std::optional<CellMode> mode_from_name(std::string_view name);
std::string_view mode_name(CellMode mode);
// The names, for messages: "quadrants|halfblocks|...".
std::string mode_names();

// One terminal cell as drawn: one character, UTF-8 unless the charset is ASCII.
struct DrawnCell {
    std::array<char, 3> bytes{};  // the character's bytes; the rest zero
    std::uint8_t length = 0;      // 0: nothing known (not drawn yet)
    bool reverse = false;         // drawn in reverse video (an inverted character)

    std::string_view text() const { return {bytes.data(), length}; }
    // The first character of `text` (up to 3 bytes: any UTF-8 character of the first plane).
    static DrawnCell of(std::string_view text, bool reverse = false);
    // Byte by byte, not through memcmp: cells are compared by the thousand each frame.
    friend bool operator==(const DrawnCell& a, const DrawnCell& b) {
        return a.length == b.length && a.reverse == b.reverse && a.bytes[0] == b.bytes[0] && a.bytes[1] == b.bytes[1] &&
               a.bytes[2] == b.bytes[2];
    }
};

// The w x h pixels at (x, y) as one terminal cell: braille (2 x 4 dots), half blocks on the
// Linux console, ASCII art without UTF-8; a space when none is ink.
DrawnCell cell_picture(const Surface& surface, Charset charset, int x, int y, int w, int h);
// A character of the font's code page as the charset draws it; nothing when it has no form there.
std::optional<DrawnCell> character_cell(std::uint8_t code, Charset charset);

// Pixel modes: the pixel pattern of one cell (bit i = pixel i in reading order within the
// cell) and the character that draws a pattern.
std::uint8_t cell_pattern(const Surface& surface, CellMode mode, int column, int row);
DrawnCell cell_text(CellMode mode, std::uint8_t pattern);

// The cells are made a band at a time: the rows of cells that one strip of surface rows
// becomes (a cell row in the pixel modes, a character row in the text modes).
struct CellBand {
    int pixel_rows;  // surface rows per band
    int cell_rows;   // terminal rows per band
    int count;       // bands in the surface
};
CellBand band_of(CellMode mode);

// Band `band` of the surface in a pixel mode, row by row, into `out` (cell_rows x columns
// cells). The text modes are made whole (text_cells.h): a band of them is the whole made anew.
void render_band(const Surface& surface, CellMode mode, Charset charset, const FontRows* font, int band,
                 std::span<DrawnCell> out);
// The whole surface (geometry(mode).columns x rows), into `out`, sized to fit. Text modes
// read characters with `font` (pictograms excepted); without one every cell is a picture.
void render_cells(const Surface& surface, CellMode mode, Charset charset, const FontRows* font,
                  std::vector<DrawnCell>& out, const std::bitset<256>& pictograms = {});

}  // namespace pc::host
