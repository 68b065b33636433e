// Text, titles, erasing, highlighting and boxes on the display, in pixels.
#include "quendal/ui/display.h"

#include <gtest/gtest.h>

#include "pc/run.h"
#include "quendal/app/app.h"
#include "quendal/app/program.h"
#include "quendal/core/fatal.h"
#include "quendal/ui/font.h"

namespace {

// Each test gets a fresh machine and an App built on it, with the program font already set, and
// reads the results straight from the video surface.
class DisplayTest : public ::testing::Test {
protected:
    DisplayTest() : app(machine) { quendal::set_display_font(app.display, quendal::program_font()); }

    // A busy picture, so that restoring has something to get wrong.
    void scribble() {
        // Since 7x + 3y equals 2(x - y) modulo 5, a pixel is lit where x - y is a multiple of 5,
        // which gives diagonal stripes.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 240; ++x) surface().set_pixel(x, y, (x * 7 + y * 3) % 5 == 0);
    }
    pc::Surface& surface() { return machine.video().surface(); }

    // The machine has to stay declared before app: members are constructed in this order, and app
    // is built from the machine.
    pc::Machine machine;
    quendal::App app;
};

TEST_F(DisplayTest, TextCellsAreTheGlyphsAndClearTheirBackground) {
    scribble();
    quendal::draw_text(app, 16, 8, "A0\xF8");
    const pc::FontRows font = quendal::program_font();
    const unsigned char codes[] = {'A', '0', 0xF8};
    // Bit 7 of a font row is the leftmost pixel, so x 0 shifts by 7 and x 7 by 0. Comparing unlit
    // pixels too shows that the scribble behind the text is gone.
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(surface().pixel(16 + 8 * i + x, 8 + y), ((font[codes[i]][y] >> (7 - x)) & 1) != 0);
}

// Seven cells are 56 pixels wide, and (240 - 56) / 2 puts the first at 92 and the end at 148.
TEST_F(DisplayTest, TitleOfSevenCharactersStartsAtX92) {
    quendal::draw_title(app, "ABCDEFG");
    // x 92 is half a cell in: check the glyph's pixels rather than the cell grid.
    const std::array<std::uint8_t, 8> a = quendal::program_font()['A'];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(surface().pixel(92 + x, y), ((a[y] >> (7 - x)) & 1) != 0);
    // On both sides of the title a line runs along y 4, up to the edges of the screen.
    for (int x = 0; x < 92; ++x) EXPECT_TRUE(surface().pixel(x, 4)) << x;
    for (int x = 148; x < 240; ++x) EXPECT_TRUE(surface().pixel(x, 4)) << x;
    for (int x = 0; x < 92; ++x) EXPECT_FALSE(surface().pixel(x, 3));
}

TEST_F(DisplayTest, ClearWorkAreaLeavesTheStatusColumn) {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 240; ++x) surface().set_pixel(x, y, true);
    quendal::clear_work_area(app);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 240; ++x) {
            // What stays is x 225 to 239 from y 9 down; column 224 and row 8 still belong to the
            // cleared area.
            const bool kept = x > 224 && y > 8;
            EXPECT_EQ(surface().pixel(x, y), kept) << x << "," << y;
        }
}

TEST_F(DisplayTest, InvertTwiceRestores) {
    scribble();
    const pc::Surface before = surface();
    quendal::invert_cells(app, 8, 16, 5);
    EXPECT_FALSE(surface() == before);
    // Five cells from (8, 16) cover x 8 to 47 and y 16 to 23, so (47, 23) is the last inverted
    // corner and (48, 23) lies just outside.
    EXPECT_EQ(surface().pixel(8, 16), !before.pixel(8, 16));
    EXPECT_EQ(surface().pixel(47, 23), !before.pixel(47, 23));
    EXPECT_EQ(surface().pixel(48, 23), before.pixel(48, 23));
    quendal::invert_cells(app, 8, 16, 5);
    EXPECT_TRUE(surface() == before);
}

TEST_F(DisplayTest, NestedBoxesRestoreTheScreenExactly) {
    scribble();
    const pc::Surface before = surface();
    quendal::open_box(app, 30, 0, 200, 40, 4);
    const pc::Surface with_one = surface();
    // The first box: cleared inside, framed from y 4, shadow two pixels right and below.
    EXPECT_TRUE(surface().pixel(30, 4));
    EXPECT_FALSE(surface().pixel(30, 3));
    EXPECT_TRUE(surface().pixel(203, 42));
    // The scribble had lit (100, 20), since 80 is a multiple of 5, so a dark pixel proves the
    // clearing. It had left (30, 4) and (203, 42) dark, so their light comes from the frame and
    // the shadow.
    EXPECT_FALSE(surface().pixel(100, 20));
    // The second box overlaps the first and reaches beyond it, so its saved picture holds parts of
    // both the first box and the scribble. Closing must therefore go in reverse order, newest box
    // first.
    quendal::open_box(app, 100, 20, 236, 59, 0);
    quendal::draw_text(app, 110, 30, "XY");
    EXPECT_EQ(app.display.save_under.size(), 2u);
    quendal::close_box(app);
    EXPECT_TRUE(surface() == with_one);
    quendal::close_box(app);
    EXPECT_TRUE(surface() == before);
    EXPECT_TRUE(app.display.save_under.empty());
}

TEST_F(DisplayTest, CloseWithNoBoxOpenChangesNothing) {
    scribble();
    const pc::Surface before = surface();
    quendal::close_box(app);
    EXPECT_TRUE(surface() == before);
}

TEST_F(DisplayTest, DissolveBlanksEveryCell) {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 240; ++x) surface().set_pixel(x, y, true);
    quendal::screen_dissolve(app);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 240; ++x) ASSERT_FALSE(surface().pixel(x, y)) << x << "," << y;
}

TEST_F(DisplayTest, BoxOutOfMemoryEndsTheProgram) {
    machine.console().capture(true);
    // Sixteen bytes above the present use are too few for the picture that open_box has to save.
    machine.dos().set_memory_limit(machine.dos().memory_in_use() + 16);
    const int status = pc::run(
        machine,
        [this](pc::Machine&, const std::vector<std::string>&) {
        // The status of 1 below shows that control does not come back from this call to the return
        // of 0.
        quendal::open_box(app, 0, 0, 200, 40, 0);
        return 0;
        },
        {});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(machine.console().output(),
              "\a\n---------------------\a\n|    FATAL ERROR!   |\a\n| NOT ENOUGH MEMORY |\a\n---------------------");
}

}  // namespace
