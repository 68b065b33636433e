// The position screen (two pages, live from the receiver's position and status sentences) and
// the small helpers the receiver screens share: values right-aligned at column 28, lengths in
// the distance unit, and the receiver commands as these screens send them.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quendal {

struct App;
struct ReceiverState;

// What the position screen keeps for the whole run.
struct PositionScreenState {
    std::int16_t page = 1;                   // 1 or 2; kept between visits
    std::int16_t shown_fix_satellites = -1;  // what page 1 last showed; -1 after drawing it
    std::int16_t shown_position_type = -1;
    std::int16_t shown_fix_valid = -1;
    bool labels_grid = false;                // the page's labels were drawn for grid values
};

// Position (two pages). Pops at once for a reference-station receiver (radio type 0).
void position_screen(App& app);

// Grid values are shown when a projection is in use and the receiver's coordinate type is not
// one of the angular ones (4, 5, 6).
bool grid_display(const ReceiverState& s);

// The fix name page 1 shows for a fix flag, a position type and the status column's fix state.
const char* fix_name(int fix_valid, int position_type, int fix_letter_state);

// Draws `text` right-aligned to end at text column 28 on row y, first clearing the cells from
// column `clear_from` to 27, so that a shorter value leaves nothing of a longer one.
void draw_value_right(App& app, int y, std::string_view text, int clear_from);
// The column after a label and one blank: where a row's value area begins.
int value_column(const char* label);
// A length in the distance unit: value x factor, then the unit's name ("%.3f%s", "%8.3f%s").
std::string distance_text(const char* number_format, double metres);

// The receiver commands of these screens: 0 when the sentence went out (or the awaited reply
// came), else the link's code.
int screen_send(App& app, std::string_view sentence);
int screen_send_outmes(App& app, int message, int value);
int screen_exchange(App& app, std::string_view command, std::string_view reply_keyword);

}  // namespace quendal
