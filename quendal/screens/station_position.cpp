// The station-position screen.
#include "quendal/screens/station_position.h"

#include <cstdio>

#include "quendal/core/message_numbers.h"
#include "quendal/screens/receiver_screens.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/angle_text.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

constexpr int kStationPositionOutput = 10;

// The labels and the values both ask this, so they switch together between latitude and longitude
// and north and east.
bool projected(const ReceiverState& s) { return s.current_geodesy.projection_type != 0; }

}  // namespace

void station_position_screen(ScreenContext& app) {
    const ReceiverState empty{};
    const ReceiverState& s = app.receiver ? app.receiver->state() : empty;
    clear_work_area(app);
    draw_title(app, msg(app, message::kStationPositionTitle));
    draw_text(app, 0, 8, msg(app, message::kStation));
    draw_text(app, 0, 16, msg(app, projected(s) ? message::kNorth : message::kLatitude));
    draw_text(app, 0, 24, msg(app, projected(s) ? message::kEast : message::kLongitude));
    draw_text(app, 0, 32, msg(app, message::kHeight));
    draw_text(app, 0, 40, msg(app, message::kDistance));
    // The sentence is switched on only once the labels are drawn. On a nonzero result the key loop
    // is never entered, so the screen takes itself off the stack here and sends no matching -1.
    if (screen_send_outmes(app, kStationPositionOutput, 1) != 0) {
        show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
        pop_screen(app);
        return;
    }
    for (;;) {
        const KeyCode key = wait_key(app);
        // Keys outside the common set are ignored; the loop ends only when handle_common_key
        // returns true, and the output is then switched off.
        if ((is_common_key(key)) && handle_common_key(app, key)) break;
    }
    screen_send_outmes(app, kStationPositionOutput, -1);
}

// Run after each station-position sentence while StationPosition is in front.
void show_station_position(ScreenContext& app) {
    if (!app.receiver) return;
    const ReceiverState& s = app.receiver->state();
    const bool grid = projected(s);
    char count[16];
    // The width of 5 is a minimum: 42 gets three leading blanks, and even an 11-character int fits
    // the 16 bytes with its terminator.
    std::snprintf(count, sizeof count, "%5d", s.station_position.count);
    draw_value_right(app, 8, count, value_column(msg(app, message::kStation)));
    if (grid) {
        draw_value_right(app, 16, distance_text("%8.3f%s", s.station_position.north),
                         value_column(msg(app, message::kNorth)));
        draw_value_right(app, 24, distance_text("%8.3f%s", s.station_position.east),
                         value_column(msg(app, message::kEast)));
    } else {
        // The pointer from .data() is used within the same full expression, so a temporary result
        // of angle_text is still alive; keeping the pointer for a later statement could leave it
        // dangling. The same holds for the longitude.
        draw_value_right(app, 16, angle_text(s.station_position.north, FieldKind::LatitudeField, false).data(),
                         value_column(msg(app, message::kLatitude)));
        draw_value_right(app, 24, angle_text(s.station_position.east, FieldKind::LongitudeField, false).data(),
                         value_column(msg(app, message::kLongitude)));
    }
    draw_value_right(app, 32, distance_text("%8.3f%s", s.station_position.height),
                     value_column(msg(app, message::kHeight)));
    draw_value_right(app, 40, distance_text("%8.3f%s", s.station_position.distance),
                     value_column(msg(app, message::kDistance)));
}

}  // namespace quendal
