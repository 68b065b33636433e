// Drawing on the display.
#include "quendal/ui/display.h"

#include <cstring>

#include "quendal/core/fatal.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

namespace {

// Reserves DOS memory for an image of the area; a shortage ends the program.
pc::MemoryBlock reserve_image(UiContext& app, int x1, int y1, int x2, int y2) {
    auto block = app.machine.dos().allocate(pc::Video::image_size(x1, y1, x2, y2));
    // The dereference below relies on this call not returning.
    if (!block) fatal_out_of_memory(app);
    return std::move(*block);
}

}  // namespace

// draw_text uses only the glyph images, so assigning display.font alone would not change what is
// drawn.
void set_display_font(Display& display, const pc::FontRows& font) {
    display.font = font;
    for (std::size_t c = 0; c < display.glyphs.size(); ++c) display.glyphs[c] = pc::Image::from_rows(8, 8, font[c]);
}

void draw_text(UiContext& app, int x, int y, const char* text) {
    if (text == nullptr) return;
    pc::Video& video = app.machine.video();
    video.note_text(x, y, text);
    // Unsigned bytes keep codes above 127 valid as an index: the degree sign 0xF8 picks glyph 248.
    // Text does not wrap at the right edge.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p, x += 8)
        video.put_image(x, y, app.display.glyphs[*p], pc::PutAction::Overwrite);
}

void draw_title(UiContext& app, const char* text) {
    const int n = static_cast<int>(std::strlen(text));
    // A title of five characters starts at x 100, and the lines run from 0 to 100 and from 140 to
    // 240.
    draw_text(app, 120 - 4 * n, 0, text);
    pc::Video& video = app.machine.video();
    video.line(0, 4, 120 - 4 * n, 4);
    video.line(120 + 4 * n, 4, 240, 4);
}

void clear_area(UiContext& app, int x, int y, int w, int h) {
    pc::MemoryBlock memory = reserve_image(app, x, y, x + w, y + h);
    pc::Video& video = app.machine.video();
    const pc::Image saved = video.get_image(x, y, x + w, y + h);
    // An image XORed with itself leaves every pixel 0.
    video.put_image(x, y, saved, pc::PutAction::Xor);
}

void clear_work_area(UiContext& app) {
    clear_area(app, 0, 0, 224, 63);
    // Adds the top of the status column, x 224 to 239 and y 0 to 8, which the first call leaves
    // out.
    clear_area(app, 224, 0, 15, 8);
}

void invert_cells(UiContext& app, int x, int y, int n) {
    if (n <= 0) return;
    // The corners are inclusive, hence the - 1: three cells from x 80 cover 80 to 103. A second
    // call on the same cells restores them.
    pc::MemoryBlock memory = reserve_image(app, x, y, x + 8 * n - 1, y + 7);
    pc::Video& video = app.machine.video();
    const pc::Image saved = video.get_image(x, y, x + 8 * n - 1, y + 7);
    video.put_image(x, y, saved, pc::PutAction::Inverted);
}

void draw_frame(UiContext& app, int x1, int y1, int x2, int y2) {
    pc::Video& video = app.machine.video();
    video.rectangle(x1, y1, x2, y2, false);
    video.line(x1 + 3, y2 + 1, x2 + 2, y2 + 1);
    video.line(x1 + 3, y2 + 2, x2 + 2, y2 + 2);
    video.line(x2 + 1, y1 + 3, x2 + 1, y2 + 2);
    video.line(x2 + 2, y1 + 3, x2 + 2, y2 + 2);
}

void open_box(UiContext& app, int x1, int y1, int x2, int y2, int drop) {
    SaveUnder record;
    // Reserved before anything is drawn or pushed. The area reaches x2 + 3 because the frame's
    // right border is at x2 + 1 and its shadow is two pixels wide.
    record.memory = reserve_image(app, x1, y1, x2 + 3, y2 + 3);
    pc::Video& video = app.machine.video();
    record.x = x1;
    record.y = y1;
    record.image = video.get_image(x1, y1, x2 + 3, y2 + 3);
    video.put_image(x1, y1, record.image, pc::PutAction::Xor);
    app.display.save_under.push_back(std::move(record));
    draw_frame(app, x1, y1 + drop, x2 + 1, y2);
}

void close_box(UiContext& app) {
    if (app.display.save_under.empty()) return;
    // Each record holds the screen as it was when its box opened, earlier boxes included, so boxes
    // must close in reverse order of opening. The reference ends with the pop.
    SaveUnder& top = app.display.save_under.back();
    app.machine.video().put_image(top.x, top.y, top.image, pc::PutAction::Overwrite);
    app.display.save_under.pop_back();
}

}  // namespace quendal
