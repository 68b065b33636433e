// Text, erasing, highlighting, frames and boxes on the 240 x 64 display.
#pragma once
#include <array>
#include <optional>
#include <vector>

#include "pc/dos.h"
#include "pc/video.h"

namespace quendal {

struct UiContext;

// What an open box covers, to be given back when it closes. The records form a stack: the
// last one is the box opened last.
struct SaveUnder {
    int x = 0, y = 0;
    pc::Image image;
    pc::MemoryBlock memory;  // the DOS memory the saved image takes while the box is open
};

struct Display {
    pc::FontRows font{};                  // what the glyph images were built from
    std::array<pc::Image, 256> glyphs{};  // one 8 x 8 image a character code
    std::vector<SaveUnder> save_under;
};

// Builds the glyph images from a font.
void set_display_font(Display& display, const pc::FontRows& font);

// Draws the text's characters in 8 x 8 cells from (x, y), each put with overwrite; NUL ends it.
void draw_text(UiContext& app, int x, int y, const char* text);
// Centred title in row 0 with a line at y 4 on each side.
void draw_title(UiContext& app, const char* text);
// Sets (x, y)-(x + w, y + h) inclusive to background.
void clear_area(UiContext& app, int x, int y, int w, int h);
// Everything but the status column below its top row.
void clear_work_area(UiContext& app);
// Inverts the n character cells from (x, y).
void invert_cells(UiContext& app, int x, int y, int n);
// A one-pixel border with a two-pixel drop shadow to the right and below.
void draw_frame(UiContext& app, int x1, int y1, int x2, int y2);
// Saves and clears (x1, y1)-(x2 + 3, y2 + 3), then frames (x1, y1 + drop)-(x2 + 1, y2).
void open_box(UiContext& app, int x1, int y1, int x2, int y2, int drop);
// Gives back what the last open box covered; nothing when no box is open.
void close_box(UiContext& app);

}  // namespace quendal
