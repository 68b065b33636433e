// The reference-position screen.
#include "quendal/screens/reference_position.h"

#include <array>
#include <cmath>

#include "quendal/core/app.h"
#include "quendal/receiver/angles.h"
#include "quendal/receiver/commands.h"
#include "quendal/screens/position.h"
#include "quendal/ui/forms.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

constexpr int kMessageTitle = 38;
constexpr int kMessageLatitude = 51;
constexpr int kMessageLongitude = 52;
constexpr int kMessageHeight = 55;
constexpr int kMessageAltitude = 57;
constexpr int kMessageWait = 111;
constexpr int kMessageCommandFailed = 115;

// Sends the reference position from the form, framed by the wait notice. Only a position in
// latitude and longitude can be sent: while the receiver works in a projection nothing goes
// out (the command has no grid form).
void send_reference(App& app, const AngleFieldRecord& latitude, const AngleFieldRecord& longitude,
                    const RealFieldRecord& height) {
    ReceiverState& s = app.receiver->state();
    open_wait_notice(app, msg(app, kMessageWait));
    if (s.current_geodesy.projection_type != 0) {
        close_wait_notice(app);
        return;
    }
    s.reference_position = {latitude.value, longitude.value, height.value};
    const int code = screen_send(app, reference_position_command(latitude.value, longitude.value, height.value));
    close_wait_notice(app);
    if (code != 0) show_notice(app, kNoticeWarning, msg(app, kMessageCommandFailed));
}

}  // namespace

std::string reference_position_command(double latitude, double longitude, double height) {
    return command_text(cmd::kPrefllSet, radians_to_nmea(latitude), latitude_hemisphere(latitude),
                        radians_to_nmea(longitude), longitude_hemisphere(longitude), height);
}

int altitude_changed(App& app, double metres) {
    if (!app.receiver) return 1;
    ReceiverState& s = app.receiver->state();
    if (!(std::fabs(s.altitude - metres) > kAltitudeTolerance)) return 1;
    open_wait_notice(app, msg(app, kMessageWait));
    s.altitude = metres;
    const int code = screen_send(app, command_text(cmd::kAltiSet, metres));
    close_wait_notice(app);
    if (code != 0) show_notice(app, kNoticeWarning, msg(app, kMessageCommandFailed));
    return 1;
}

void reference_position_screen(App& app) {
    if (!app.receiver) {
        pop_screen(app);
        return;
    }
    const ReceiverState& s = app.receiver->state();
    AngleFieldRecord latitude;
    copy_field_text(latitude.label, msg(app, kMessageLatitude));
    latitude.value = s.reference_position[0];
    AngleFieldRecord longitude;
    copy_field_text(longitude.label, msg(app, kMessageLongitude));
    longitude.value = s.reference_position[1];
    RealFieldRecord height;
    copy_field_text(height.label, msg(app, kMessageHeight));
    height.value = s.reference_position[2];
    copy_field_text(height.format, "%.3f");
    height.unit = kUnitDistance;
    RealFieldRecord altitude;
    copy_field_text(altitude.label, msg(app, kMessageAltitude));
    altitude.value = s.altitude;
    copy_field_text(altitude.format, "%.3f");
    altitude.unit = kUnitDistance;

    std::array<FormEntry, 4> form{
        form_entry(FieldKind::LatitudeField, latitude, 2, true),
        form_entry(FieldKind::LongitudeField, longitude, 3, true),
        form_entry(height, 4, true),
        form_entry(altitude, 5, true, [](App& a, const FieldValue& v) { return altitude_changed(a, v.real); }),
    };

    clear_work_area(app);
    draw_title(app, msg(app, kMessageTitle));
    draw_form(app, form);
    std::int16_t selected = 0;
    highlight_field(app, selected, form);

    for (;;) {
        const KeyCode key = wait_key(app);
        if (is_common_key(key)) {
            if (handle_common_key(app, key)) return;
        } else if (key == KeyEnter) {
            send_reference(app, latitude, longitude, height);
        } else {
            form_key(app, key, form, selected);
        }
    }
}

}  // namespace quendal
