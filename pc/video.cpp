// The BIOS video surface and its drawing primitives.
#include "pc/video.h"

#include <algorithm>
#include <cstdlib>

namespace pc {

namespace {

// Graphics coordinates are 16-bit on the target; clamping keeps loops and sizes bounded.
int clamp16(int v) { return std::clamp(v, -32768, 32767); }

}  // namespace

// ---- Image ----

Image Image::make(int width, int height) {
    // The header stores each dimension in two bytes, so anything above 65535 would not fit. A
    // negative size becomes 0 and leaves an image of just the 4 header bytes.
    width = std::clamp(width, 0, 0xFFFF);
    height = std::clamp(height, 0, 0xFFFF);
    Image img;
    // Each row is padded to a whole byte: a width of 9 takes 2 bytes a row.
    const std::size_t row = static_cast<std::size_t>((width + 7) / 8);
    img.bytes.assign(4 + row * static_cast<std::size_t>(height), 0);
    img.bytes[0] = static_cast<std::uint8_t>(width & 0xFF);
    img.bytes[1] = static_cast<std::uint8_t>(width >> 8);
    img.bytes[2] = static_cast<std::uint8_t>(height & 0xFF);
    img.bytes[3] = static_cast<std::uint8_t>(height >> 8);
    return img;
}

Image Image::from_rows(int width, int height, std::span<const std::uint8_t> rows) {
    Image img = make(width, height);
    // make() always leaves at least the 4 header bytes, so the subtraction cannot wrap. Rows that
    // run short leave the rest as background, and surplus bytes are ignored.
    const std::size_t n = std::min(rows.size(), img.bytes.size() - 4);
    std::copy_n(rows.begin(), n, img.bytes.begin() + 4);
    return img;
}

// A buffer too short to hold the field gives 0, which makes pixel() and set_pixel() reject every
// coordinate.
int Image::width() const { return bytes.size() >= 2 ? bytes[0] | (bytes[1] << 8) : 0; }
int Image::height() const { return bytes.size() >= 4 ? bytes[2] | (bytes[3] << 8) : 0; }

bool Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return false;
    // Pixels follow the 4-byte header, leftmost in the top bit: x = 10 falls in byte 1 of its row,
    // bit 5.
    const std::size_t at = 4 + static_cast<std::size_t>(y) * row_bytes() + x / 8;
    if (at >= bytes.size()) return false;  // a short buffer reads as background
    return (bytes[at] >> (7 - x % 8)) & 1;
}

void Image::set_pixel(int x, int y, bool ink) {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return;
    const std::size_t at = 4 + static_cast<std::size_t>(y) * row_bytes() + x / 8;
    // The header can promise more rows than the buffer holds, so a write past its end is dropped.
    if (at >= bytes.size()) return;
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    if (ink) bytes[at] |= bit;
    else bytes[at] &= static_cast<std::uint8_t>(~bit);
}

// ---- Surface ----

bool Surface::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return false;
    return (bits_[static_cast<std::size_t>(y * (kWidth / 8) + x / 8)] >> (7 - x % 8)) & 1;
}

void Surface::set_pixel(int x, int y, bool ink) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    auto& byte = bits_[static_cast<std::size_t>(y * (kWidth / 8) + x / 8)];
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    const auto next = static_cast<std::uint8_t>(ink ? (byte | bit) : (byte & ~bit));
    // The version moves only when a bit really changes, so drawing the same picture again does not
    // count as a change. clear() keeps the same rule.
    if (next != byte) {
        byte = next;
        ++version_;
    }
}

void Surface::clear() {
    if (std::any_of(bits_.begin(), bits_.end(), [](std::uint8_t b) { return b != 0; })) {
        bits_.fill(0);
        ++version_;
    }
}

// ---- Video ----

void Video::move_to(int x, int y) {
    cur_x_ = clamp16(x);
    cur_y_ = clamp16(y);
}

void Video::set_line_style(std::uint16_t style) { style_ = style; }

// Bresenham from the current point; the style restarts with bit 15 at the first pixel of
// each line and repeats every 16 pixels along it.
void Video::line_to(int x, int y) {
    // With both ends within 16 bits the loop takes at most 65536 steps and the doubled error term
    // fits an int.
    x = clamp16(x);
    y = clamp16(y);
    int x0 = cur_x_, y0 = cur_y_;
    // dy is kept negative, so a single error term serves every direction. From (0,0) to (3,1), dx
    // = 3, dy = -1 and err starts at 2; the pixels visited are (0,0), (1,0), (2,1), (3,1).
    const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    for (unsigned i = 0;; ++i) {
        // Gaps in the style leave the surface untouched. The counter also advances over pixels
        // outside the surface, so a clipped line keeps its pattern in step. Testing for the end
        // after plotting makes a line of zero length visit one pixel.
        if ((style_ >> (15 - i % 16)) & 1) surface_.set_pixel(x0, y0, true);
        if (x0 == x && y0 == y) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    // The end becomes the current point, so successive calls draw a connected path.
    cur_x_ = x;
    cur_y_ = y;
}

void Video::line(int x1, int y1, int x2, int y2) {
    move_to(x1, y1);
    line_to(x2, y2);
}

void Video::set_fill_mask(const std::array<std::uint8_t, 8>& mask) { fill_ = mask; }

// A border is four lines in the current line style (the current point is left unchanged);
// a fill sets the pixels whose mask bit is 1 (the mask is aligned to the screen: row y % 8,
// bit 7 - x % 8) and leaves the others as they are.
void Video::rectangle(int x1, int y1, int x2, int y2, bool filled) {
    x1 = clamp16(x1);
    x2 = clamp16(x2);
    y1 = clamp16(y1);
    y2 = clamp16(y2);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (!filled) {
        // line() moves the current point, so it is saved here and put back after the fourth side.
        const int sx = cur_x_, sy = cur_y_;
        line(x1, y1, x2, y1);
        line(x2, y1, x2, y2);
        line(x2, y2, x1, y2);
        line(x1, y2, x1, y1);
        cur_x_ = sx;
        cur_y_ = sy;
        return;
    }
    // Clipping first keeps x and y from being negative, which the % 8 mask lookups rely on. A
    // rectangle wholly outside gives an empty range and draws nothing.
    const int cx1 = std::max(x1, 0), cx2 = std::min(x2, Surface::kWidth - 1);
    const int cy1 = std::max(y1, 0), cy2 = std::min(y2, Surface::kHeight - 1);
    for (int y = cy1; y <= cy2; ++y) {
        const std::uint8_t row = fill_[static_cast<std::size_t>(y % 8)];
        for (int x = cx1; x <= cx2; ++x)
            if ((row >> (7 - x % 8)) & 1) surface_.set_pixel(x, y, true);
    }
}

Image Video::get_image(int x1, int y1, int x2, int y2) const {
    x1 = clamp16(x1);
    x2 = clamp16(x2);
    y1 = clamp16(y1);
    y2 = clamp16(y2);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Both corners are included, hence the + 1. The widest possible span, 65536, is cut to 65535
    // by make().
    Image img = Image::make(x2 - x1 + 1, y2 - y1 + 1);
    // Only the part on the surface is read; the rest of the image stays background. Offsets count
    // from the unclipped corner, so with x1 = -3 surface column 0 lands in image column 3.
    const int cx1 = std::max(x1, 0), cx2 = std::min(x2, Surface::kWidth - 1);
    const int cy1 = std::max(y1, 0), cy2 = std::min(y2, Surface::kHeight - 1);
    for (int y = cy1; y <= cy2; ++y)
        for (int x = cx1; x <= cx2; ++x)
            if (surface_.pixel(x, y)) img.set_pixel(x - x1, y - y1, true);
    return img;
}

void Video::put_image(int x, int y, const Image& image, PutAction action) {
    x = clamp16(x);
    y = clamp16(y);
    const int w = image.width(), h = image.height();
    // The range of image pixels that land on the surface: at x = -5 the first column drawn is 5.
    // An image wholly outside leaves the range empty.
    const int ix1 = std::max(0, -x), ix2 = std::min(w, Surface::kWidth - x);
    const int iy1 = std::max(0, -y), iy2 = std::min(h, Surface::kHeight - y);
    for (int iy = iy1; iy < iy2; ++iy) {
        for (int ix = ix1; ix < ix2; ++ix) {
            const bool src = image.pixel(ix, iy);
            const int sx = x + ix, sy = y + iy;
            switch (action) {
            case PutAction::Overwrite: surface_.set_pixel(sx, sy, src); break;
            case PutAction::Inverted: surface_.set_pixel(sx, sy, !src); break;
            // Background pixels change nothing here, so putting the same image twice at one place
            // restores what was there.
            case PutAction::Xor:
                if (src) surface_.set_pixel(sx, sy, !surface_.pixel(sx, sy));
                break;
            case PutAction::Or:
                if (src) surface_.set_pixel(sx, sy, true);
                break;
            }
        }
    }
}

// Bytes get_image() would return for the same corners, in either order: (0,0) to (8,7) is 9 by 8
// pixels, so 4 + 2 * 8 = 20.
std::size_t Video::image_size(int x1, int y1, int x2, int y2) {
    x1 = clamp16(x1);
    x2 = clamp16(x2);
    y1 = clamp16(y1);
    y2 = clamp16(y2);
    const auto w = static_cast<std::size_t>(std::min(std::abs(x2 - x1) + 1, 0xFFFF));
    const auto h = static_cast<std::size_t>(std::min(std::abs(y2 - y1) + 1, 0xFFFF));
    return 4 + (w + 7) / 8 * h;
}

void Video::set_text_font(const FontRows& font) { text_font_ = std::make_shared<const FontRows>(font); }
// Null until a font is set. Don't keep the pointer across set_text_font(), which replaces the font
// it points to.
const FontRows* Video::text_font() const { return text_font_.get(); }

void Video::set_text_pictograms(std::span<const std::uint8_t> codes) {
    // Each call replaces the whole set; an empty span leaves no pictograms.
    pictograms_.reset();
    for (std::uint8_t c : codes) pictograms_.set(c);
}

namespace {
constexpr std::size_t kNotedTexts = 256;  // about four full screens of lines
constexpr std::size_t kNotedLength = 64;
}  // namespace

void Video::note_text(int x, int y, std::string_view codes) {
    if (codes.empty()) return;
    // One note per position: a new text replaces the old one and moves to the end, so the front is
    // always the oldest and goes first when the list is full.
    std::erase_if(noted_, [&](const NotedText& t) { return t.x == x && t.y == y; });
    if (noted_.size() >= kNotedTexts) noted_.erase(noted_.begin());
    noted_.push_back({x, y, std::string(codes.substr(0, kNotedLength))});
}

// Notes only say where text was put; each is checked against the pixels there now, so text since
// drawn over or cleared drops out without anyone removing its note.
std::vector<Video::ShownText> Video::shown_texts() const {
    std::vector<ShownText> out;
    if (!text_font_) return out;
    for (const NotedText& t : noted_) {
        ShownText shown{t.x, t.y, t.codes, std::string(t.codes.size(), '0')};
        // Whole on the surface, with some ink, and no pictogram among the characters.
        bool whole = t.y >= 0 && t.y + 8 <= Surface::kHeight && t.x >= 0 &&
                     t.x + 8 * static_cast<int>(t.codes.size()) <= Surface::kWidth &&
                     t.codes.find_first_not_of(' ') != std::string::npos &&
                     std::none_of(t.codes.begin(), t.codes.end(),
                                  [&](char c) { return pictograms_[static_cast<std::uint8_t>(c)]; });
        for (std::size_t i = 0; whole && i < t.codes.size(); ++i) {
            const auto& glyph = (*text_font_)[static_cast<std::uint8_t>(t.codes[i])];
            // Each 8 by 8 cell must match its glyph in every pixel, or be its exact opposite. Both
            // cannot hold at once, so the '0' or '1' recorded per character is unambiguous, and a
            // blank counts as inverted when its cell is solid ink.
            bool plain = true, inverted = true;
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 8; ++dx) {
                    const bool ink = (glyph[static_cast<std::size_t>(dy)] >> (7 - dx)) & 1;
                    const bool px = surface_.pixel(t.x + 8 * static_cast<int>(i) + dx, t.y + dy);
                    plain = plain && px == ink;
                    inverted = inverted && px != ink;
                }
            // One character that matches neither way ends the loop and drops the whole text.
            whole = plain || inverted;
            shown.inverted[i] = plain ? '0' : '1';
        }
        if (whole) out.push_back(std::move(shown));
    }
    return out;
}

}  // namespace pc
