// The position screen.
#include "quendal/screens/position.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "quendal/core/message_numbers.h"
#include "quendal/core/receiver_commands.h"
#include "quendal/receiver/commands.h"
#include "quendal/receiver/parse_area.h"
#include "quendal/screens/receiver_screens.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/angle_text.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/message_box.h"
#include "quendal/ui/units.h"

namespace quendal {

namespace {

constexpr int kPositionOutput = 8;

// Fix names by position type.
constexpr const char* kFixNames[] = {"GPS", "XTGPS", "INIT ZOLT", "INIT QWM", "ZOLT", "QWM"};

// One record in the context serves both the screen and its updaters, so page, labels_grid and the
// shown values always mean the same page to both.
PositionScreenState& state(ScreenContext& app) { return app.position_screen; }

int north_label(bool grid) { return grid ? message::kNorth : message::kLatitude; }
int east_label(bool grid) { return grid ? message::kEast : message::kLongitude; }

void draw_label(ScreenContext& app, int y, int message) { draw_text(app, 0, y, msg(app, message)); }

// A value on a labelled row, right-aligned; the cells after the label are cleared first.
void draw_row_value(ScreenContext& app, int y, int label, std::string_view text) {
    // The value area starts after the label's text, so pass the label that was drawn on this row:
    // a longer one leaves old characters standing and a shorter one wipes the end of the label.
    draw_value_right(app, y, text, value_column(msg(app, label)));
}

void draw_page_1(ScreenContext& app, const ReceiverState& s) {
    const bool grid = grid_display(s);
    // Remembered for show_position_fix, which needs the labels as drawn here even if the receiver
    // switches between grid and angles later.
    state(app).labels_grid = grid;
    draw_text(app, 208, 0, "1/2");
    draw_label(app, 8, message::kSatellites);
    draw_label(app, 16, message::kFix);
    draw_label(app, 24, message::kDatum);
    draw_label(app, 32, north_label(grid));
    draw_label(app, 40, east_label(grid));
    draw_label(app, 48, message::kHeight);
    draw_label(app, 56, message::kAltitude);
    // Datum, projection and altitude are written only while the page is being drawn; the updaters
    // below leave rows 24 and 56 alone.
    const std::string datum = std::string(text_of(s.current_geodesy.datum_name)) + "/" +
                              std::string(text_of(s.current_geodesy.projection_name));
    draw_row_value(app, 24, message::kDatum, datum);
    draw_row_value(app, 56, message::kAltitude, distance_text("%.3f%s", s.altitude));
    PositionScreenState& p = state(app);
    // Forget what was shown, because the rows have just been cleared. With the old values kept, an
    // unchanged status would count as already drawn and the satellite and fix rows would stay
    // empty.
    p.shown_fix_satellites = -1;
    p.shown_position_type = -1;
    p.shown_fix_valid = -1;
}

// The remembered status values need no reset here: update_position_status does nothing on page 2,
// and page 1 resets them when it is drawn again.
void draw_page_2(ScreenContext& app, const ReceiverState& s) {
    const bool grid = grid_display(s);
    state(app).labels_grid = grid;
    draw_text(app, 208, 0, "2/2");
    draw_label(app, 8, message::kDeviations);
    draw_label(app, 16, north_label(grid));
    draw_label(app, 24, east_label(grid));
    draw_label(app, 32, message::kHorizontal);
    draw_label(app, 40, message::kVertical);
}

}  // namespace

// ---- Helpers of this screen ----

bool grid_display(const ReceiverState& s) {
    return s.current_geodesy.projection_type != 0 && s.coordinate_type != 4 && s.coordinate_type != 5 &&
           s.coordinate_type != 6;
}

// The order of the tests decides. An invalid fix is HOLD whatever the other two say, then letter
// state 1 gives GPS whatever the type. So flag 1, type 4 and letter state 0 give "ZOLT", the same
// with letter state 1 gives "GPS", and type 6 with letter state 0 gives "?".
const char* fix_name(int fix_valid, int position_type, int fix_letter_state) {
    if (fix_valid == 0) return "HOLD";
    if (fix_letter_state == 1) return "GPS";
    if (position_type >= 0 && position_type < static_cast<int>(std::size(kFixNames))) return kFixNames[position_type];
    return "?";
}

// ---- The screen ----

void position_screen(ScreenContext& app) {
    if (!app.receiver || is_reference_station(app.receiver->state())) {
        pop_screen(app);
        return;
    }
    const ReceiverState& s = app.receiver->state();
    // Message 8 is switched off on the way out exactly when it was switched on here, even if the
    // receiver's coordinate type changes while the screen is shown.
    const bool live_output = !grid_display(s);
    // In grid display the left side is false, so nothing is sent and the screen opens without
    // depending on the link.
    if (live_output && screen_send_outmes(app, kPositionOutput, 1) != 0) {
        show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
        pop_screen(app);
        return;
    }
    PositionScreenState& p = state(app);
    // The page is kept between visits, and the paging keys below can only swap 1 and 2, so any
    // other value is brought back to 1 first.
    if (p.page != 1 && p.page != 2) p.page = 1;
    clear_work_area(app);
    draw_title(app, msg(app, message::kPositionTitle));
    if (p.page == 1) draw_page_1(app, s);
    else draw_page_2(app, s);

    for (;;) {
        const KeyCode key = wait_key(app);
        if (is_common_key(key)) {
            if (handle_common_key(app, key)) break;
        } else if (key == KeyPgUp || key == KeyPgDn) {
            // 3 - 1 is 2 and 3 - 2 is 1, so both keys flip to the other page.
            p.page = static_cast<std::int16_t>(3 - p.page);
            break;  // the dispatcher runs the screen again on the other page
        }
    }
    // A page flip passes here too: the message goes off now and is switched on again when the
    // screen runs for the other page. The result is not looked at because the screen is closing
    // anyway.
    if (live_output) screen_send_outmes(app, kPositionOutput, -1);
}

// ---- Updaters, run while Position is in front ----

void update_position_status(ScreenContext& app) {
    if (!app.receiver) return;
    PositionScreenState& p = state(app);
    // Page 2 uses rows 8 and 16 for its heading and its first deviation, which the status values
    // would overwrite.
    if (p.page != 1) return;
    const ReceiverState& s = app.receiver->state();
    char text[32];
    // Redrawn only on a change, so a steady stream of equal status sentences does not rewrite the
    // row.
    if (s.status_choice != p.shown_fix_satellites) {
        std::snprintf(text, sizeof text, "%2d", s.status_choice);
        draw_row_value(app, 8, message::kSatellites, text);
        p.shown_fix_satellites = s.status_choice;
    }
    if (s.status_position_type != p.shown_position_type || s.status_fix_valid != p.shown_fix_valid) {
        std::snprintf(text, sizeof text, "%10s",
                      fix_name(s.status_fix_valid, s.status_position_type, s.fix_letter_state));
        draw_row_value(app, 16, message::kFix, text);
        p.shown_position_type = s.status_position_type;
        p.shown_fix_valid = s.status_fix_valid;
    }
}

void show_position_fix(ScreenContext& app) {
    if (!app.receiver) return;
    const ReceiverState& s = app.receiver->state();
    const PositionFix& v = s.position_fix;
    // Grid values or angles as the receiver reports now; the labels stay as the page drew them.
    const bool grid = grid_display(s);
    // Chosen by the labels on the screen and not by the present mode, since the label's length
    // sets where the value area begins. If the page was drawn with latitude and the receiver now
    // reports grid values, the row is still cleared from just after the latitude label.
    const int north = north_label(state(app).labels_grid);
    const int east = east_label(state(app).labels_grid);
    if (state(app).page == 1) {
        if (grid) {
            draw_row_value(app, 32, north, distance_text("%.3f%s", v.north));
            draw_row_value(app, 40, east, distance_text("%.3f%s", v.east));
        } else {
            // The text from angle_text is a temporary that lasts until the drawing call returns;
            // do not keep the pointer beyond this statement.
            draw_row_value(app, 32, north, angle_text(v.north, FieldKind::LatitudeField, false).data());
            draw_row_value(app, 40, east, angle_text(v.east, FieldKind::LongitudeField, false).data());
        }
        draw_row_value(app, 48, message::kHeight, distance_text("%8.3f%s", v.height));
        return;
    }
    // Page 2: the deviations only while the fix is enhanced differential.
    const bool enhanced = s.fix_letter_state == 0;
    // Three dashes after the point match the three decimals of the values, and the unit is the
    // same, so the point keeps its column when the row changes between dashes and a number.
    const std::string none = std::string("     ---.---") + unit_text(kUnitDistance);
    auto row = [&](int y, int label, double value) {
        draw_row_value(app, y, label, enhanced ? distance_text("%.3f%s", value) : none);
    };
    row(16, north, v.north_deviation);
    row(24, east, v.east_deviation);
    // The horizontal deviation is the length of the north and east parts taken together: 3 and 4
    // give 5. It is worked out before distance_text applies the unit factor, so the factor is
    // applied once.
    row(32, message::kHorizontal,
        std::sqrt(v.north_deviation * v.north_deviation + v.east_deviation * v.east_deviation));
    row(40, message::kVertical, v.vertical_deviation);
}

}  // namespace quendal
