// The position screen.
#include "quendal/screens/position.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "quendal/core/app.h"
#include "quendal/core/receiver_commands.h"
#include "quendal/receiver/commands.h"
#include "quendal/receiver/parse_area.h"
#include "quendal/screens/screen_updaters.h"
#include "quendal/ui/angle_text.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/message_box.h"
#include "quendal/ui/units.h"

namespace quendal {

namespace {

constexpr int kMessageTitle = 38;
constexpr int kMessageSatellites = 83;
constexpr int kMessageFix = 84;
constexpr int kMessageDatum = 85;
constexpr int kMessageLatitude = 51, kMessageLongitude = 52;
constexpr int kMessageNorth = 53, kMessageEast = 54;
constexpr int kMessageHeight = 55;
constexpr int kMessageAltitude = 57;
constexpr int kMessageDeviations = 86;
constexpr int kMessageHorizontal = 87;
constexpr int kMessageVertical = 88;
constexpr int kMessageCommandFailed = 115;
constexpr int kPositionOutput = 8;

// Fix names by position type.
constexpr const char* kFixNames[] = {"GPS", "XTGPS", "INIT ZOLT", "INIT QWM", "ZOLT", "QWM"};

PositionScreenState& state(App& app) { return app.position_screen; }

int north_label(bool grid) { return grid ? kMessageNorth : kMessageLatitude; }
int east_label(bool grid) { return grid ? kMessageEast : kMessageLongitude; }

void draw_label(App& app, int y, int message) { draw_text(app, 0, y, msg(app, message)); }

// A value on a labelled row, right-aligned; the cells after the label are cleared first.
void draw_row_value(App& app, int y, int label, std::string_view text) {
    draw_value_right(app, y, text, value_column(msg(app, label)));
}

void draw_page_1(App& app, const ReceiverState& s) {
    const bool grid = grid_display(s);
    state(app).labels_grid = grid;
    draw_text(app, 208, 0, "1/2");
    draw_label(app, 8, kMessageSatellites);
    draw_label(app, 16, kMessageFix);
    draw_label(app, 24, kMessageDatum);
    draw_label(app, 32, north_label(grid));
    draw_label(app, 40, east_label(grid));
    draw_label(app, 48, kMessageHeight);
    draw_label(app, 56, kMessageAltitude);
    const std::string datum = std::string(text_of(s.current_geodesy.datum_name)) + "/" +
                              std::string(text_of(s.current_geodesy.projection_name));
    draw_row_value(app, 24, kMessageDatum, datum);
    draw_row_value(app, 56, kMessageAltitude, distance_text("%.3f%s", s.altitude));
    PositionScreenState& p = state(app);
    p.shown_fix_satellites = -1;
    p.shown_position_type = -1;
    p.shown_fix_valid = -1;
}

void draw_page_2(App& app, const ReceiverState& s) {
    const bool grid = grid_display(s);
    state(app).labels_grid = grid;
    draw_text(app, 208, 0, "2/2");
    draw_label(app, 8, kMessageDeviations);
    draw_label(app, 16, north_label(grid));
    draw_label(app, 24, east_label(grid));
    draw_label(app, 32, kMessageHorizontal);
    draw_label(app, 40, kMessageVertical);
}

}  // namespace

// ---- Shared helpers ----

bool grid_display(const ReceiverState& s) {
    return s.current_geodesy.projection_type != 0 && s.ty_value != 4 && s.ty_value != 5 && s.ty_value != 6;
}

const char* fix_name(int fix_valid, int position_type, int fix_letter_state) {
    if (fix_valid == 0) return "HOLD";
    if (fix_letter_state == 1) return "GPS";
    if (position_type >= 0 && position_type < static_cast<int>(std::size(kFixNames))) return kFixNames[position_type];
    return "?";
}

void draw_value_right(App& app, int y, std::string_view text, int clear_from) {
    constexpr int kEnd = 28;   // values end just before this column
    const int from = std::clamp(clear_from, 0, kEnd);
    if (from < kEnd) clear_area(app, from * 8, y, (kEnd - from) * 8 - 1, 7);
    const std::string shown(text.substr(0, kEnd));
    draw_text(app, (kEnd - static_cast<int>(shown.size())) * 8, y, shown.c_str());
}

int value_column(const char* label) { return static_cast<int>(std::strlen(label)) + 1; }

std::string distance_text(const char* number_format, double metres) {
    char number[40];
    std::snprintf(number, sizeof number, number_format, metres * unit_factor(kUnitDistance), unit_text(kUnitDistance));
    return number;
}

int screen_send(App& app, std::string_view sentence) { return send_command(app, sentence); }

int screen_send_outmes(App& app, int message, int value) {
    return send_command(app, command_text(cmd::kOutmes, message, value));
}

int screen_exchange(App& app, std::string_view command, std::string_view reply_keyword) {
    if (!app.receiver) return kNoReply;
    return app.receiver->exchange(command, reply_keyword);
}

// ---- The screen ----

void position_screen(App& app) {
    if (!app.receiver || app.receiver->state().radio_type == 0) {
        pop_screen(app);
        return;
    }
    const ReceiverState& s = app.receiver->state();
    // Message 8 is switched off on the way out exactly when it was switched on here, even if the
    // receiver's coordinate type changes while the screen is shown.
    const bool live_output = !grid_display(s);
    if (live_output && screen_send_outmes(app, kPositionOutput, 1) != 0) {
        show_notice(app, kNoticeWarning, msg(app, kMessageCommandFailed));
        pop_screen(app);
        return;
    }
    PositionScreenState& p = state(app);
    if (p.page != 1 && p.page != 2) p.page = 1;
    clear_work_area(app);
    draw_title(app, msg(app, kMessageTitle));
    if (p.page == 1) draw_page_1(app, s);
    else draw_page_2(app, s);

    for (;;) {
        const KeyCode key = wait_key(app);
        if (is_common_key(key)) {
            if (handle_common_key(app, key)) break;
        } else if (key == KeyPgUp || key == KeyPgDn) {
            p.page = static_cast<std::int16_t>(3 - p.page);
            break;   // the dispatcher runs the screen again on the other page
        }
    }
    if (live_output) screen_send_outmes(app, kPositionOutput, -1);
}

// ---- Updaters, called by the receiver's handlers while Position is in front ----

void update_position_status(App& app) {
    if (!app.receiver) return;
    PositionScreenState& p = state(app);
    if (p.page != 1) return;
    const ReceiverState& s = app.receiver->state();
    char text[32];
    if (s.status_choice != p.shown_fix_satellites) {
        std::snprintf(text, sizeof text, "%2d", s.status_choice);
        draw_row_value(app, 8, kMessageSatellites, text);
        p.shown_fix_satellites = s.status_choice;
    }
    if (s.status_flag_b != p.shown_position_type || s.status_flag_a != p.shown_fix_valid) {
        std::snprintf(text, sizeof text, "%10s", fix_name(s.status_flag_a, s.status_flag_b, s.fix_letter_state));
        draw_row_value(app, 16, kMessageFix, text);
        p.shown_position_type = s.status_flag_b;
        p.shown_fix_valid = s.status_flag_a;
    }
}

void show_position_fix(App& app, std::span<const double, 6> v) {
    if (!app.receiver) return;
    const ReceiverState& s = app.receiver->state();
    // Grid values or angles as the receiver reports now; the labels stay as the page drew them.
    const bool grid = grid_display(s);
    const int north = north_label(state(app).labels_grid);
    const int east = east_label(state(app).labels_grid);
    if (state(app).page == 1) {
        if (grid) {
            draw_row_value(app, 32, north, distance_text("%.3f%s", v[0]));
            draw_row_value(app, 40, east, distance_text("%.3f%s", v[1]));
        } else {
            draw_row_value(app, 32, north, angle_text(v[0], FieldKind::LatitudeField, false).data());
            draw_row_value(app, 40, east, angle_text(v[1], FieldKind::LongitudeField, false).data());
        }
        draw_row_value(app, 48, kMessageHeight, distance_text("%8.3f%s", v[2]));
        return;
    }
    // Page 2: the deviations only while the fix is enhanced differential.
    const bool enhanced = s.fix_letter_state == 0;
    const std::string none = std::string("     ---.---") + unit_text(kUnitDistance);
    auto row = [&](int y, int label, double value) {
        draw_row_value(app, y, label, enhanced ? distance_text("%.3f%s", value) : none);
    };
    row(16, north, v[4]);
    row(24, east, v[3]);
    row(32, kMessageHorizontal, std::sqrt(v[4] * v[4] + v[3] * v[3]));
    row(40, kMessageVertical, v[5]);
}

}  // namespace quendal
