// The station-position screen.
#include "quendal/screens/station_position.h"

#include <cstdio>

#include "quendal/core/app.h"
#include "quendal/screens/position.h"
#include "quendal/screens/screen_updaters.h"
#include "quendal/ui/angle_text.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

constexpr int kMessageTitle = 36;
constexpr int kMessageLatitude = 51, kMessageLongitude = 52;
constexpr int kMessageNorth = 53, kMessageEast = 54;
constexpr int kMessageHeight = 55;
constexpr int kMessageDistance = 56;
constexpr int kMessageStation = 62;
constexpr int kMessageCommandFailed = 115;
constexpr int kStationPositionOutput = 10;

bool projected(const ReceiverState& s) { return s.current_geodesy.projection_type != 0; }

}  // namespace

void station_position_screen(App& app) {
    const ReceiverState empty{};
    const ReceiverState& s = app.receiver ? app.receiver->state() : empty;
    clear_work_area(app);
    draw_title(app, msg(app, kMessageTitle));
    draw_text(app, 0, 8, msg(app, kMessageStation));
    draw_text(app, 0, 16, msg(app, projected(s) ? kMessageNorth : kMessageLatitude));
    draw_text(app, 0, 24, msg(app, projected(s) ? kMessageEast : kMessageLongitude));
    draw_text(app, 0, 32, msg(app, kMessageHeight));
    draw_text(app, 0, 40, msg(app, kMessageDistance));
    if (screen_send_outmes(app, kStationPositionOutput, 1) != 0) {
        show_notice(app, kNoticeWarning, msg(app, kMessageCommandFailed));
        pop_screen(app);
        return;
    }
    for (;;) {
        const KeyCode key = wait_key(app);
        if ((is_common_key(key)) && handle_common_key(app, key)) break;
    }
    screen_send_outmes(app, kStationPositionOutput, -1);
}

// Called by the station-position handler while StationPosition is in front.
void show_station_position(App& app) {
    if (!app.receiver) return;
    const ReceiverState& s = app.receiver->state();
    const bool grid = projected(s);
    char count[16];
    std::snprintf(count, sizeof count, "%5d", s.sa_count);
    draw_value_right(app, 8, count, value_column(msg(app, kMessageStation)));
    if (grid) {
        draw_value_right(app, 16, distance_text("%8.3f%s", s.sa_values[0]), value_column(msg(app, kMessageNorth)));
        draw_value_right(app, 24, distance_text("%8.3f%s", s.sa_values[1]), value_column(msg(app, kMessageEast)));
    } else {
        draw_value_right(app, 16, angle_text(s.sa_values[0], FieldKind::LatitudeField, false).data(),
                         value_column(msg(app, kMessageLatitude)));
        draw_value_right(app, 24, angle_text(s.sa_values[1], FieldKind::LongitudeField, false).data(),
                         value_column(msg(app, kMessageLongitude)));
    }
    draw_value_right(app, 32, distance_text("%8.3f%s", s.sa_values[2]), value_column(msg(app, kMessageHeight)));
    draw_value_right(app, 40, distance_text("%8.3f%s", s.sa_values[3]), value_column(msg(app, kMessageDistance)));
}

}  // namespace quendal
