// The 240 x 64 one-bit display and the graphics primitives the BIOS layer offers.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// Image format shared by glyphs, icons and saved screen areas: width (16 bits, little-endian),
// height (16 bits), then `height` rows of ceil(width / 8) bytes, MSB leftmost, 1 = ink.
struct Image {
    std::vector<std::uint8_t> bytes;
    static Image make(int width, int height);  // all background
    static Image from_rows(int width, int height, std::span<const std::uint8_t> rows);
    int width() const;
    int height() const;
    int row_bytes() const { return (width() + 7) / 8; }
    bool pixel(int x, int y) const;
    void set_pixel(int x, int y, bool ink);
};

// An 8 x 8 font: 256 glyphs of eight row bytes, top row first.
using FontRows = std::array<std::array<std::uint8_t, 8>, 256>;

enum class PutAction { Overwrite, Inverted, Xor, Or };

class Surface {
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 64;
    bool pixel(int x, int y) const;          // outside: false
    void set_pixel(int x, int y, bool ink);  // outside: ignored
    void clear();
    // Bumped on every change, so a presenter redraws only when something changed.
    std::uint64_t version() const { return version_; }
    const std::array<std::uint8_t, kWidth * kHeight / 8>& bits() const { return bits_; }
    friend bool operator==(const Surface& a, const Surface& b) { return a.bits_ == b.bits_; }

private:
    std::array<std::uint8_t, kWidth * kHeight / 8> bits_{};
    std::uint64_t version_ = 0;
};

// The drawing layer: colour is 1, write mode overwrite; everything is clipped to the surface.
class Video {
public:
    Surface& surface() { return surface_; }
    const Surface& surface() const { return surface_; }

    void move_to(int x, int y);
    void set_line_style(std::uint16_t style);                     // bit 15 is the first pixel; 0xFFFF solid
    void line_to(int x, int y);                                   // from the current point, which moves there
    void line(int x1, int y1, int x2, int y2);                    // move_to + line_to
    void set_fill_mask(const std::array<std::uint8_t, 8>& mask);  // 0xFF rows: solid
    void rectangle(int x1, int y1, int x2, int y2, bool filled);  // corners inclusive
    // Copies (x1, y1)-(x2, y2) inclusive into an image; outside pixels read as background.
    Image get_image(int x1, int y1, int x2, int y2) const;
    void put_image(int x, int y, const Image& image, PutAction action);
    // Bytes an image of the rectangle (x1, y1)-(x2, y2) takes, header included.
    static std::size_t image_size(int x1, int y1, int x2, int y2);

    // The program's font, used to read the screen back as text (snaps, --dump-text).
    void set_text_font(const FontRows& font);
    const FontRows* text_font() const;
    // Codes of the font whose glyphs are pictograms, not characters: read as pictures.
    void set_text_pictograms(std::span<const std::uint8_t> codes);
    const std::bitset<256>& text_pictograms() const { return pictograms_; }

    // The program's note of a text it drew at (x, y) with the text font, one code a character
    // eight pixels apart; kept (the latest at each place, a bounded number) to read back.
    void note_text(int x, int y, std::string_view codes);
    // The texts noted that the surface still shows whole, each character as its glyph or the
    // glyph inverted, in the order drawn; none without a text font.
    struct ShownText {
        int x, y;
        std::string codes;
        std::string inverted;  // per character: '1' drawn inverted, '0' plain
    };
    std::vector<ShownText> shown_texts() const;

private:
    Surface surface_;
    std::shared_ptr<const FontRows> text_font_;
    std::bitset<256> pictograms_;
    struct NotedText {
        int x, y;
        std::string codes;
    };
    std::vector<NotedText> noted_;
    int cur_x_ = 0, cur_y_ = 0;
    std::uint16_t style_ = 0xFFFF;
    std::array<std::uint8_t, 8> fill_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

// Reads back the 30 x 8 character cells of the surface with a font: one string of 30 bytes a
// row. A cell that matches a glyph gives its code (printable ASCII preferred, a blank cell is
// ' '), an inverted glyph gives the same code, anything else '?'.
std::vector<std::string> read_text_grid(const Surface& surface, const FontRows& font);
// One of those cells (column 0..29, row 0..7): its code and whether the glyph is inverted;
// nothing when it matches no glyph.
struct TextCell {
    std::uint8_t code;
    bool inverted;
};
std::optional<TextCell> read_text_cell(const Surface& surface, const FontRows& font, int column, int row);
// Same as UTF-8 text, code page 437 characters mapped to Unicode, lines ended by '\n'.
std::string text_grid_utf8(const Surface& surface, const FontRows& font);
std::string cp437_to_utf8(std::uint8_t code);

}  // namespace pc
