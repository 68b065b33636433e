// What the receiver screens share: values right-aligned at column 28, lengths in the
// distance unit, and the receiver commands as these screens send them.
#pragma once
#include <string>
#include <string_view>

namespace quendal {

struct ScreenContext;

// Draws `text` right-aligned to end at text column 28 on row y, first clearing the cells from
// column `clear_from` to 27, so that a shorter value leaves nothing of a longer one.
void draw_value_right(ScreenContext& app, int y, std::string_view text, int clear_from);
// The column after a label and one blank: where a row's value area begins.
int value_column(const char* label);
// A length in the distance unit: value x factor, then the unit's name ("%.3f%s", "%8.3f%s").
std::string distance_text(const char* number_format, double metres);

// The receiver commands of these screens: 0 when the sentence went out (or the awaited reply
// came), else the link's code.
int screen_send(ScreenContext& app, std::string_view sentence);
int screen_send_outmes(ScreenContext& app, int message, int value);
int screen_exchange(ScreenContext& app, std::string_view command, std::string_view reply_keyword);

}  // namespace quendal
