// Drawing the start-up logo.
#include "quendal/setup/logo.h"

#include <cmath>
#include <string_view>

#include "quendal/ui/font.h"

namespace quendal {

namespace {

constexpr std::string_view kWord = "QUENDAL";
constexpr int kScale = 2;              // each font pixel as 2 x 2
constexpr int kWordX = 8, kWordY = 7;  // 7 letters x 16 = 112 pixels wide
constexpr int kSatX = 108, kSatY = 3;  // the satellite's centre

void set(pc::Image& img, int x, int y) {
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height()) img.set_pixel(x, y, true);
}

bool inside_word(int x, int y) {
    // The letters lie within x 8 to 119 and y 7 to 22; this box adds a margin, x 5 to 122 and y 5
    // to 23, that the orbit keeps out of.
    return x >= kWordX - 3 && x < kWordX + 16 * static_cast<int>(kWord.size()) + 3 && y >= kWordY - 2 &&
           y < kWordY + 17;
}

}  // namespace

pc::Image make_startup_logo() {
    pc::Image img = pc::Image::make(kLogoWidth, kLogoHeight);
    const pc::FontRows font = program_font();

    // The letters, doubled.
    for (std::size_t i = 0; i < kWord.size(); ++i) {
        const auto& rows = font[static_cast<unsigned char>(kWord[i])];
        // The top bit of a font row is its leftmost pixel. Letter i starts at x 8 + 16 * i, so the
        // third letter begins at x 40.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (rows[static_cast<std::size_t>(r)] & (0x80 >> c))
                    for (int dy = 0; dy < kScale; ++dy)
                        for (int dx = 0; dx < kScale; ++dx)
                            set(img, kWordX + static_cast<int>(i) * 8 * kScale + c * kScale + dx,
                                kWordY + r * kScale + dy);
    }

    // The orbit: a dotted ellipse round the word, passing behind it.
    constexpr double kCx = 63.5, kCy = 15.0, kRx = 62.0, kRy = 14.0;
    // Half-degree steps move at most about 0.54 pixels on the 62-pixel radius, so rounding leaves
    // no gaps; a pixel reached twice is just set again.
    for (int step = 0; step < 720; ++step) {
        const double a = step * 3.14159265358979323846 / 360.0;
        const int x = static_cast<int>(std::lround(kCx + kRx * std::cos(a)));
        const int y = static_cast<int>(std::lround(kCy + kRy * std::sin(a)));
        if (inside_word(x, y)) continue;
        // Testing the pixel and not the step gives the same answer however many steps land on it.
        if ((x + y) % 3 == 0) continue;  // dotted
        // This keeps x 100 to 116 and y up to 7 clear for the satellite, whose panels span x 101
        // to 115 and whose antenna ends at y 7.
        if (std::abs(x - kSatX) < 9 && std::abs(y - kSatY) < 5) continue;
        set(img, x, y);
    }

    // The satellite: a body with two solar panels and an antenna.
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) set(img, kSatX + x, kSatY + y);
    // The sign mirrors one panel about the centre: a 5 x 5 frame, 3 to 7 pixels out, with a
    // checkered inside.
    for (int side : {-1, 1})
        for (int x = 3; x <= 7; ++x)
            for (int y = -2; y <= 2; ++y)
                if (y == -2 || y == 2 || x == 3 || x == 7 || (x + y) % 2 == 0) set(img, kSatX + side * x, kSatY + y);
    set(img, kSatX - 2, kSatY);
    set(img, kSatX + 2, kSatY);
    set(img, kSatX, kSatY + 2);
    set(img, kSatX, kSatY + 3);
    set(img, kSatX - 1, kSatY + 4);
    set(img, kSatX + 1, kSatY + 4);

    return img;
}

const pc::Image& startup_logo() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const pc::Image logo = make_startup_logo();
    return logo;
}

}  // namespace quendal
