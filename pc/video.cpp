// The BIOS video surface and drawing primitives.
#include "pc/video.h"

namespace pc {

Image Image::make(int width, int height) {
    Image img;
    img.bytes.assign(4, 0);
    img.bytes[0] = static_cast<std::uint8_t>(width & 0xFF);
    img.bytes[1] = static_cast<std::uint8_t>((width >> 8) & 0xFF);
    img.bytes[2] = static_cast<std::uint8_t>(height & 0xFF);
    img.bytes[3] = static_cast<std::uint8_t>((height >> 8) & 0xFF);
    img.bytes.resize(4 + static_cast<std::size_t>((width + 7) / 8) * height, 0);
    return img;
}
Image Image::from_rows(int width, int height, std::span<const std::uint8_t>) { return make(width, height); }
int Image::width() const { return bytes.size() >= 2 ? bytes[0] | (bytes[1] << 8) : 0; }
int Image::height() const { return bytes.size() >= 4 ? bytes[2] | (bytes[3] << 8) : 0; }
bool Image::pixel(int, int) const { return false; }
void Image::set_pixel(int, int, bool) {}

bool Surface::pixel(int, int) const { return false; }
void Surface::set_pixel(int, int, bool) {}
void Surface::clear() {}

void Video::move_to(int x, int y) { cur_x_ = x; cur_y_ = y; }
void Video::set_line_style(std::uint16_t style) { style_ = style; }
void Video::line_to(int x, int y) { move_to(x, y); }
void Video::line(int, int, int x2, int y2) { move_to(x2, y2); }
void Video::set_fill_mask(const std::array<std::uint8_t, 8>& mask) { fill_ = mask; }
void Video::rectangle(int, int, int, int, bool) {}
Image Video::get_image(int, int, int, int) const { return Image::make(0, 0); }
void Video::put_image(int, int, const Image&, PutAction) {}
std::size_t Video::image_size(int, int, int, int) { return 4; }
void Video::set_text_font(const FontRows& font) { text_font_ = std::make_shared<const FontRows>(font); }
const FontRows* Video::text_font() const { return text_font_.get(); }

std::vector<std::string> read_text_grid(const Surface&, const FontRows&) {
    return std::vector<std::string>(8, std::string(30, ' '));
}
std::string text_grid_utf8(const Surface&, const FontRows&) { return {}; }
std::string cp437_to_utf8(std::uint8_t code) { return std::string(1, static_cast<char>(code)); }

}  // namespace pc
