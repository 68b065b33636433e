// The reference-position screen.
#include "quendal/screens/reference_position.h"

#include <array>
#include <cmath>

#include "quendal/core/message_numbers.h"
#include "quendal/receiver/angles.h"
#include "quendal/receiver/commands.h"
#include "quendal/screens/receiver_screens.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/forms.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

// Sends the reference position from the form, framed by the wait notice. Only a position in
// latitude and longitude can be sent: while the receiver works in a projection nothing goes
// out (the command has no grid form).
void send_reference(ScreenContext& app, const AngleFieldRecord& latitude, const AngleFieldRecord& longitude,
                    const RealFieldRecord& height) {
    // Needs a receiver; reference_position_screen has checked for one before Enter can lead here.
    ReceiverState& s = app.receiver->state();
    open_wait_notice(app, msg(app, message::kWait));
    // The notice is already open, so this early way out has to close it as well, and the stored
    // position is left as it was.
    if (s.current_geodesy.projection_type != 0) {
        close_wait_notice(app);
        return;
    }
    // Stored before the send and whatever its result, so the form shows these values when it is
    // next opened.
    s.reference_position = {latitude.value, longitude.value, height.value};
    const int code = screen_send(app, reference_position_command(latitude.value, longitude.value, height.value));
    // The wait notice is closed before the warning is opened, so the two boxes are never up
    // together.
    close_wait_notice(app);
    if (code != 0) show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
}

}  // namespace

std::string reference_position_command(double latitude, double longitude, double height) {
    // Each angle goes out as a pair, its number and then its hemisphere, with latitude first; the
    // height follows as given, in metres.
    return command_text(cmd::kPrefllSet, radians_to_nmea(latitude), latitude_hemisphere(latitude),
                        radians_to_nmea(longitude), longitude_hemisphere(longitude), height);
}

int altitude_changed(ScreenContext& app, double metres) {
    if (!app.receiver) return 1;
    ReceiverState& s = app.receiver->state();
    // With 100 stored, 100.000005 counts as unchanged and 100.001 is sent. The negated comparison
    // also makes a value that is not a number count as unchanged, so it is neither stored nor
    // sent.
    if (!(std::fabs(s.altitude - metres) > kAltitudeTolerance)) return 1;
    open_wait_notice(app, msg(app, message::kWait));
    s.altitude = metres;
    const int code = screen_send(app, command_text(cmd::kAltiSet, metres));
    close_wait_notice(app);
    if (code != 0) show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
    return 1;
}

void reference_position_screen(ScreenContext& app) {
    if (!app.receiver) {
        pop_screen(app);
        return;
    }
    const ReceiverState& s = app.receiver->state();
    // The records start as copies of the receiver's values. What is typed for latitude, longitude
    // and height stays in them until Enter, so leaving the form without Enter drops it.
    AngleFieldRecord latitude;
    copy_field_text(latitude.label, msg(app, message::kLatitude));
    latitude.value = s.reference_position[0];
    AngleFieldRecord longitude;
    copy_field_text(longitude.label, msg(app, message::kLongitude));
    longitude.value = s.reference_position[1];
    RealFieldRecord height;
    copy_field_text(height.label, msg(app, message::kHeight));
    height.value = s.reference_position[2];
    copy_field_text(height.format, "%.3f");
    height.unit = kUnitDistance;
    RealFieldRecord altitude;
    copy_field_text(altitude.label, msg(app, message::kAltitude));
    altitude.value = s.altitude;
    copy_field_text(altitude.format, "%.3f");
    altitude.unit = kUnitDistance;

    // Only the altitude has a validator, as it has a command of its own. The other three travel in
    // one command and therefore wait for Enter.
    std::array<FormEntry, 4> form{
        form_entry(FieldKind::LatitudeField, latitude, 2, true),
        form_entry(FieldKind::LongitudeField, longitude, 3, true),
        form_entry(height, 4, true),
        form_entry(altitude, 5, true,
                   [&app](UiContext&, const FieldValue& v) { return altitude_changed(app, v.real); }),
    };

    clear_work_area(app);
    draw_title(app, msg(app, message::kPositionTitle));
    draw_form(app, form);
    std::int16_t selected = 0;
    highlight_field(app, selected, form);

    FormKeys keys;
    // The records are captured by reference, so Enter sends what they hold at that moment; they
    // have to outlive run_form.
    keys.on_enter = [&] { send_reference(app, latitude, longitude, height); };
    run_form(app, form, selected, keys);
}

}  // namespace quendal
