// Drawing primitives of the video layer: pixels, clipping, line style, fills, images.
#include "pc/video.h"

#include <gtest/gtest.h>

namespace {

using pc::Image;
using pc::PutAction;
using pc::Surface;
using pc::Video;

// Checks drawing on a one-bit surface of 240 x 64 pixels, from single pixels through lines and
// rectangles to saved images. The tests draw, mostly through a fresh Video, and read the result
// back from its surface. Checks of single pixels show that the shape is in place, while ink_count
// adds up the whole surface and so catches stray pixels elsewhere. Lines, rectangles and image
// areas include both end points, which explains the extra one in many expected counts.
int ink_count(const Surface& s) {
    int n = 0;
    for (int y = 0; y < Surface::kHeight; ++y)
        for (int x = 0; x < Surface::kWidth; ++x) n += s.pixel(x, y);
    return n;
}

TEST(Surface, PixelsOutsideAreIgnoredAndVersionCountsChanges) {
    Surface s;
    // Taken before the writes outside the surface, to show that they leave the version alone as
    // well as the pixels.
    const auto v0 = s.version();
    // 240 and 64 are the first coordinates past the right and bottom edges.
    s.set_pixel(240, 0, true);
    s.set_pixel(0, 64, true);
    s.set_pixel(-1, 5, true);
    s.set_pixel(5, -1, true);
    EXPECT_EQ(ink_count(s), 0);
    EXPECT_EQ(s.version(), v0);
    EXPECT_FALSE(s.pixel(240, 0));
    s.set_pixel(239, 63, true);
    EXPECT_TRUE(s.pixel(239, 63));
    EXPECT_EQ(s.bits()[s.bits().size() - 1], 0x01);  // last byte, LSB is x 239
    const auto v1 = s.version();
    EXPECT_GT(v1, v0);
    s.set_pixel(239, 63, true);  // no change
    EXPECT_EQ(s.version(), v1);
    s.clear();
    EXPECT_GT(s.version(), v1);
    EXPECT_EQ(ink_count(s), 0);
}

TEST(Video, LinesHorizontalVerticalDiagonal) {
    Video v;
    v.line(2, 3, 10, 3);
    for (int x = 2; x <= 10; ++x) EXPECT_TRUE(v.surface().pixel(x, 3)) << x;
    // Columns 2 to 10 inclusive make 9 pixels.
    EXPECT_EQ(ink_count(v.surface()), 9);

    Video w;
    w.line(5, 10, 5, 1);  // upwards, end points inclusive
    for (int y = 1; y <= 10; ++y) EXPECT_TRUE(w.surface().pixel(5, y)) << y;
    EXPECT_EQ(ink_count(w.surface()), 10);

    Video d;
    d.line(0, 0, 7, 7);
    for (int i = 0; i <= 7; ++i) EXPECT_TRUE(d.surface().pixel(i, i));
    EXPECT_EQ(ink_count(d.surface()), 8);
}

TEST(Video, LineToMovesTheCurrentPoint) {
    Video v;
    v.move_to(10, 10);
    v.line_to(20, 10);
    v.line_to(20, 20);
    EXPECT_TRUE(v.surface().pixel(10, 10));
    EXPECT_TRUE(v.surface().pixel(20, 15));
    EXPECT_TRUE(v.surface().pixel(20, 20));
    // Two strokes of 11 pixels share the corner (20, 10), so 11 + 11 - 1 = 21.
    EXPECT_EQ(ink_count(v.surface()), 21);
}

TEST(Video, LinesAreClippedAtTheEdges) {
    Video v;
    // The start-up outline of the LCD lies just outside it.
    v.line(240, 0, 240, 64);
    // Goes on from (240, 64), where line() left the current point, along the row just below the
    // surface. Starting from (0, 0) instead would ink column 0.
    v.line_to(0, 64);
    EXPECT_EQ(ink_count(v.surface()), 0);
    // A line crossing the edges keeps its visible part, on the same pixels.
    v.line(-20, 30, 300, 30);
    for (int x = 0; x < 240; ++x) EXPECT_TRUE(v.surface().pixel(x, 30));
    EXPECT_EQ(ink_count(v.surface()), 240);
    Video w;
    w.line(100, -1000, 100, 1000);
    // Of the 2001 rows the line spans, the 64 on the surface remain.
    EXPECT_EQ(ink_count(w.surface()), 64);
}

TEST(Video, LineStyleStartsWithBit15AndRepeats) {
    Video v;
    // 0xAAAA is 1010... in binary. Read from bit 15 down, it inks every even x, and 40 pixels run
    // through the 16 bits two and a half times.
    v.set_line_style(0xAAAA);
    v.line(0, 0, 39, 0);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(v.surface().pixel(x, 0), x % 2 == 0) << x;

    Video w;
    w.set_line_style(0xF000);  // four on, twelve off
    w.line(0, 5, 40, 5);
    for (int x = 0; x <= 40; ++x) EXPECT_EQ(w.surface().pixel(x, 5), x % 16 < 4) << x;

    // Drawn from right to left the pattern starts at the first point.
    Video r;
    // One pixel in sixteen: from x = 40 this inks 40, 24 and 8. A pattern counted from the left
    // would give 0, 16 and 32.
    r.set_line_style(0x8000);
    r.line(40, 7, 0, 7);
    for (int x = 0; x <= 40; ++x) EXPECT_EQ(r.surface().pixel(x, 7), (40 - x) % 16 == 0) << x;
}

TEST(Video, RectangleBorderUsesTheLineStyle) {
    Video v;
    v.rectangle(10, 5, 20, 9, false);
    // The box is 11 wide and 5 high: two full rows of 11, plus two sides of the 3 rows between
    // them, 28 in all.
    EXPECT_EQ(ink_count(v.surface()), 2 * 11 + 2 * 3);
    EXPECT_TRUE(v.surface().pixel(10, 5));
    EXPECT_TRUE(v.surface().pixel(20, 9));
    EXPECT_FALSE(v.surface().pixel(15, 7));

    Video d;
    d.set_line_style(0xAAAA);
    d.rectangle(0, 0, 30, 20, false);
    EXPECT_TRUE(d.surface().pixel(0, 0));
    EXPECT_FALSE(d.surface().pixel(1, 0));
    EXPECT_TRUE(d.surface().pixel(2, 0));
}

TEST(Video, FilledRectangleWithMaskAlignedToTheScreen) {
    Video v;
    v.rectangle(3, 2, 12, 9, true);
    // Loops past the rectangle on each side, so a fill that spills over is noticed.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(v.surface().pixel(x, y), x >= 3 && x <= 12 && y >= 2 && y <= 9) << x << "," << y;

    Video m;
    // One byte for each row, highest bit leftmost. 0xAA inks even x on even rows and 0x55 odd x on
    // odd rows, so a pixel is set where x + y is even.
    m.set_fill_mask({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
    m.surface().set_pixel(5, 4, true);  // a mask 0 bit leaves the pixel as it was
    m.rectangle(0, 0, 15, 7, true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(m.surface().pixel(x, y), (x + y) % 2 == 0 || (x == 5 && y == 4)) << x << "," << y;

    Video c;
    c.rectangle(230, 60, 300, 100, true);  // clipped
    // Columns 230 to 239 and rows 60 to 63 are left.
    EXPECT_EQ(ink_count(c.surface()), 10 * 4);
}

TEST(Video, ImageSizeAndLayout) {
    // A 4-byte header, then rows padded to whole bytes: 8 pixels take one byte, while the 9 pixels
    // of the next case take two.
    EXPECT_EQ(Video::image_size(0, 0, 7, 7), 4u + 8u);
    EXPECT_EQ(Video::image_size(0, 0, 8, 0), 4u + 2u);
    EXPECT_EQ(Video::image_size(10, 10, 0, 0), 4u + 2u * 11u);  // corners in any order
    EXPECT_EQ(Video::image_size(0, 0, 239, 63), 4u + 30u * 64u);

    Image img = Image::make(9, 2);
    EXPECT_EQ(img.bytes.size(), 4u + 2u * 2u);
    // The header holds the width from byte 0 and the height from byte 2; pixels start at byte 4.
    EXPECT_EQ(img.bytes[0], 9);
    EXPECT_EQ(img.bytes[2], 2);
    img.set_pixel(0, 0, true);
    img.set_pixel(8, 1, true);
    EXPECT_EQ(img.bytes[4], 0x80);
    // Each row takes two bytes, so row 1 starts at byte 6, and x = 8 is the top bit of byte 7.
    EXPECT_EQ(img.bytes[7], 0x80);
    img.set_pixel(9, 0, true);  // outside: ignored
    EXPECT_FALSE(img.pixel(9, 0));
    // 0x30 sets x 2 and 3 of the first row, 0x78 sets x 1 to 4 of the second.
    const std::uint8_t rows[] = {0x30, 0x78};
    Image f = Image::from_rows(8, 2, rows);
    EXPECT_TRUE(f.pixel(2, 0));
    EXPECT_TRUE(f.pixel(1, 1));
    EXPECT_FALSE(f.pixel(0, 0));
}

TEST(Video, GetPutRoundTripRestoresTheScreen) {
    Video v;
    v.line(0, 0, 239, 63);
    v.rectangle(50, 10, 90, 40, false);
    const Surface before = v.surface();
    const Image saved = v.get_image(40, 5, 120, 50);
    // Both corners count: 120 - 40 + 1 = 81 wide and 50 - 5 + 1 = 46 high.
    EXPECT_EQ(saved.width(), 81);
    EXPECT_EQ(saved.height(), 46);
    EXPECT_EQ(saved.bytes.size(), Video::image_size(40, 5, 120, 50));
    v.rectangle(40, 5, 120, 50, true);
    // Makes sure the fill changed the screen; otherwise the final comparison would prove nothing.
    EXPECT_FALSE(v.surface() == before);
    v.put_image(40, 5, saved, PutAction::Overwrite);
    // Equality goes by the pixels: the drawing since the copy has raised the version, yet the
    // surfaces must compare equal.
    EXPECT_TRUE(v.surface() == before);
}

TEST(Video, GetImageOutsideReadsBackground) {
    Video v;
    v.rectangle(0, 0, 239, 63, true);
    // The area starts 4 pixels short of the right and bottom edges, so only its upper left 4 x 4
    // part lies on the inked screen.
    const Image img = v.get_image(236, 60, 243, 67);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(img.pixel(x, y), x < 4 && y < 4) << x << "," << y;
}

TEST(Video, PutActions) {
    // Image 2 x 1: ink, background. Screen before: (0,0) ink, (1,0) ink, (2,0) clear... per case.
    const std::uint8_t row[] = {0x80};
    const Image img = Image::from_rows(2, 1, row);
    struct Case {
        PutAction action;
        bool screen0, screen1;  // before
        bool want0, want1;      // after
    };
    // Overwrite and Inverted ignore what was on the screen. Xor flips the pixels under image ink:
    // with both set before, the first clears and the second stays. Or can add ink but not remove
    // it.
    const Case cases[] = {
        {PutAction::Overwrite, false, true, true, false}, {PutAction::Inverted, false, false, false, true},
        {PutAction::Inverted, true, true, false, true},   {PutAction::Xor, true, true, false, true},
        {PutAction::Xor, false, false, true, false},      {PutAction::Or, false, true, true, true},
        {PutAction::Or, false, false, true, false},
    };
    for (const Case& c : cases) {
        Video v;
        v.surface().set_pixel(100, 30, c.screen0);
        v.surface().set_pixel(101, 30, c.screen1);
        v.put_image(100, 30, img, c.action);
        EXPECT_EQ(v.surface().pixel(100, 30), c.want0) << static_cast<int>(c.action);
        EXPECT_EQ(v.surface().pixel(101, 30), c.want1) << static_cast<int>(c.action);
    }
}

TEST(Video, XorPutOfSavedAreaClearsItAndInvertTwiceRestores) {
    Video v;
    v.line(0, 3, 239, 3);
    v.line(10, 0, 10, 63);
    const Surface before = v.surface();
    // clear_area: copy then exclusive-or put.
    v.put_image(0, 0, v.get_image(0, 0, 15, 7), PutAction::Xor);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_FALSE(v.surface().pixel(x, y));
    // The first column right of the 16-pixel area keeps its part of the line.
    EXPECT_TRUE(v.surface().pixel(16, 3));
    Video w;
    w.surface() = before;
    // The second pass reads back the inverted area and inverts it again, which gives the first
    // picture.
    for (int i = 0; i < 2; ++i) w.put_image(8, 0, w.get_image(8, 0, 31, 7), PutAction::Inverted);
    EXPECT_TRUE(w.surface() == before);
}

TEST(Video, PutImageIsClippedAtAllEdges) {
    Image img = Image::make(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) img.set_pixel(x, y, true);
    Video v;
    v.put_image(232, 56, img, PutAction::Overwrite);
    // From (232, 56), 8 columns and 8 rows fit before the edges.
    EXPECT_EQ(ink_count(v.surface()), 8 * 8);
    Video w;
    w.put_image(-8, -12, img, PutAction::Or);
    // Cut at the left by 8 and at the top by 12, the image keeps 8 columns and 4 rows, so (7, 3)
    // is its last visible pixel.
    EXPECT_EQ(ink_count(w.surface()), 8 * 4);
    EXPECT_TRUE(w.surface().pixel(7, 3));
    EXPECT_FALSE(w.surface().pixel(8, 3));
    // A buffer shorter than its header claims reads as background, never past its end.
    Image bad = img;
    // Leaves the header, which still says 16 rows, and the data of 3 rows at 2 bytes each.
    bad.bytes.resize(4 + 2 * 3);
    Video b;
    b.put_image(0, 0, bad, PutAction::Overwrite);
    EXPECT_EQ(ink_count(b.surface()), 16 * 3);
}

TEST(Video, TextFontIsKept) {
    Video v;
    // Null until a font is set, so callers can tell that there is none.
    EXPECT_EQ(v.text_font(), nullptr);
    pc::FontRows font{};
    font['A'] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    v.set_text_font(font);
    ASSERT_NE(v.text_font(), nullptr);
    EXPECT_EQ((*v.text_font())['A'][1], 0x78);
}

}  // namespace
