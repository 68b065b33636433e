// The start-up sequence and its steps.
#include "quendal/setup/startup.h"

#include <string>

#include "quendal/core/clock_texts.h"
#include "quendal/core/fatal.h"
#include "quendal/core/message_numbers.h"
#include "quendal/core/receiver_commands.h"
#include "quendal/receiver/commands.h"
#include "quendal/receiver/parse_area.h"
#include "quendal/screens/home.h"
#include "quendal/screens/screen_context.h"
#include "quendal/setup/config_upload.h"
#include "quendal/setup/identification.h"
#include "quendal/setup/logo.h"
#include "quendal/setup/output_programming.h"
#include "quendal/ui/melody.h"
#include "quendal/ui/message_box.h"
#include "quendal/ui/progress_box.h"
#include "quendal/ui/status_column.h"

namespace quendal {

namespace {

constexpr int kLogoX = 51, kLogoY = 10;
constexpr int kBarLeft = 225, kBarRight = 239, kBarBottom = 63, kBarRise = 59;
constexpr int kTextRight = 224;
constexpr int kStartupMelody = 7;
constexpr int kNavSelectHome = 2;
constexpr int kNavSelectOther = 1;  // radio types 0 and 2, should they be accepted

// Both helpers dereference app.receiver without a test, so the steps below need a receiver to be
// set.
Receiver& rx(ScreenContext& app) { return *app.receiver; }
ReceiverState& state(ScreenContext& app) { return app.receiver->state(); }

void solid_fill(ScreenContext& app) {
    app.machine.video().set_fill_mask({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

void box1(ScreenContext& app, int m) { show_notice(app, kNoticeInformation, msg(app, m)); }
void box2(ScreenContext& app, int m1, int m2) { show_notice2(app, kNoticeInformation, msg(app, m1), msg(app, m2)); }

// A text ending at x 224 on row y.
void draw_right(ScreenContext& app, int y, std::string_view text) {
    // The copy supplies the terminating zero that c_str needs and a view may lack. At 8 pixels a
    // character, "4102 W" starts at 224 - 48 = 176.
    const std::string s(text);
    draw_text(app, kTextRight - 8 * static_cast<int>(s.size()), y, s.c_str());
}

// Puts the quit screen in place of start-up and returns kFailed, so a failing step can end with a
// single return.
StartupOutcome quit(ScreenContext& app) {
    replace_screen(app, Screen::QuitProgram);
    return StartupOutcome::kFailed;
}

// A raw-data output query and, when it is on, the command that turns it off.
std::int16_t check_raw_output(ScreenContext& app, const char* query, const char* keyword, const char* off,
                              char ReceiverState::*member, int port) {
    const std::int16_t code = rx(app).exchange(command_text(query, port), keyword);
    if (code != 0) return code;
    if (state(app).*member != 'A') return 0;
    return rx(app).send_sentence(command_text(off, port));
}

}  // namespace

// Marks step k on the bar and gives the user a chance to leave. It is called before the work of
// the step, so the bar shows the step in progress.
void startup_step(ScreenContext& app, int k) {
    pc::Video& video = app.machine.video();
    solid_fill(app);
    // The product is formed before the integer division so the height is not rounded down early;
    // at k = kStartupSteps the bar reaches y 4. It only grows, so the old bar needs no clearing.
    video.rectangle(kBarLeft, kBarBottom - kBarRise * k / kStartupSteps, kBarRight, kBarBottom, true);
    pc::Keyboard& keyboard = app.machine.keyboard();
    // One waiting key is taken at each step: Esc (27) leaves the program, and another key is
    // discarded.
    if (keyboard.key_waiting() && keyboard.read_key().ascii == 27) leave_now(app);
}

// Each path returns 0, even after the full wait, so the result does not tell whether the receiver
// woke. A receiver that stays silent shows up in open_and_reset.
std::int16_t receiver_wake(ScreenContext& app) {
    LinkPort& link = rx(app).link();
    link.link_rts_on();
    // A result of 0 here skips the DTR pulse and the long wait.
    if (link.link_wait_cts(kWakeCtsMs) == 0) return 0;
    link.link_pulse_dtr(kWakePulseMs);
    const std::int32_t start = app.machine.elapsed_ms();
    open_progress1(app, true, msg(app, message::kWaitingForReceiver));
    int shown = -1;
    for (;;) {
        const std::int32_t waited = app.machine.elapsed_ms() - start;
        if (waited >= kWakeWaitMs) break;
        // The box is redrawn only when the whole second changes: 2999 ms still shows 2, 3000 ms
        // shows 3. Starting shown at -1 makes second 0 appear too.
        if (waited / 1000 != shown) {
            shown = waited / 1000;
            set_progress_seconds(app, shown, kWakeWaitMs / 1000);
        }
        app.machine.idle();
    }
    close_progress(app);
    return 0;
}

std::int16_t open_and_reset(ScreenContext& app) {
    LinkPort& link = rx(app).link();
    link.link_install();
    link.speed_select = 0;  // 9600 baud
    link.link_set_line();
    if (const std::int16_t code = rx(app).send_line_end(); code != 0) return code;
    if (const std::int16_t code = rx(app).send_sentence(cmd::kOutoff); code != 0) return code;
    return rx(app).exchange(cmd::kHardrs, "HARDRS");
}

std::int16_t check_comment(ScreenContext& app) {
    const std::int16_t code = rx(app).exchange(cmd::kCommnt, "COMMNT");
    // The text is compared only after a successful exchange; otherwise the link's own code is
    // returned and the comment left from before is not judged.
    if (code == 0 && text_of(state(app).comment_text) != kExpectedComment) return kCommentDiffers;
    return code;
}

// The three checks differ only in their commands, the keyword awaited and the state field that
// holds the answer.
std::int16_t check_prange(ScreenContext& app, int port) {
    return check_raw_output(app, cmd::kPrangeQuery, "PRANGE", cmd::kPrangeOff, &ReceiverState::prange_state, port);
}
std::int16_t check_gpsdat(ScreenContext& app, int port) {
    return check_raw_output(app, cmd::kGpsdatQuery, "GPSDAT", cmd::kGpsdatOff, &ReceiverState::gpsdat_state, port);
}
std::int16_t check_dgpdat(ScreenContext& app, int port) {
    return check_raw_output(app, cmd::kDgpdatQuery, "DGPDAT", cmd::kDgpdatOff, &ReceiverState::dgpdat_state, port);
}

std::int16_t program_outputs(ScreenContext& app) {
    const std::int16_t type = state(app).radio_type;
    std::int16_t code = 0;
    for (const OutputProgramRow& row : output_program_table()) {
        // The range test comes first because type indexes for_type. A type outside 0 to 2 sends
        // nothing and still returns 0.
        if (type < 0 || type > 2 || !row.for_type[type]) continue;
        // Message 0 marks a row whose text goes out unchanged; the other rows get their number and
        // -1 filled in.
        const std::string text = row.message != 0 ? command_text(row.format, static_cast<unsigned>(row.message), -1)
                                                  : std::string(row.format);
        code = rx(app).send_sentence(text);
        if (code != 0) return code;
    }
    return code;
}

std::int16_t read_dgps_mode(ScreenContext& app) {
    const std::int16_t code = rx(app).exchange(cmd::kDgpsModeQuery, "DGPS");
    ReceiverState& s = state(app);
    if (code == 0 && has_receiving_radio(s)) {
        const DgpsMode& m = s.dgps_mode;
        // A station number is taken only in mode 'D' with source 'R' and both stations equal: 12
        // and 12 give 12, while 12 and 13 give 0. read_dgps_station then queries this number, so
        // it has to run afterwards.
        s.dgps_station.number = (m.mode == 'D' && m.source == 'R' && m.station_a == m.station_b) ? m.station_a : 0;
    }
    return code;
}

std::int16_t read_dgps_station(ScreenContext& app) {
    ReceiverState& s = state(app);
    // Without a receiving radio there is no station to ask for, and that counts as success.
    if (!has_receiving_radio(s)) return 0;
    const std::int16_t code = rx(app).exchange(command_text(cmd::kDgpsStationQuery, s.dgps_station.number), "DGPS");
    // The reply is copied only after a good exchange, so a failure keeps the station as it was.
    if (code == 0) s.dgps_station = s.dgps_station_reply;
    return code;
}

std::int16_t select_wgs84(ScreenContext& app) {
    const std::int16_t code = rx(app).send_sentence(cmd::kSelgeo);
    // The state changes to WGS 84 whatever the send returned; startup_sequence quits on a nonzero
    // code.
    state(app).current_geodesy = wgs84_geodesy();
    state(app).coordinate_type = 1;
    return code;
}

std::int16_t read_reference(ScreenContext& app) {
    ReceiverState& s = state(app);
    // With a projection in use the query is skipped and counts as success. The test reads
    // current_geodesy, so select_wgs84 has to come first.
    if (s.current_geodesy.projection_type != 0) return 0;
    const std::int16_t code = rx(app).exchange(cmd::kPrefll, "PREFLL");
    if (code == 0) s.reference_position = {s.ref_reply_lat, s.ref_reply_lon, s.ref_reply_height};
    return code;
}

namespace {

std::int16_t read_altitude(ScreenContext& app) { return rx(app).exchange(cmd::kAlti, "ALTI"); }
std::int16_t read_fix_mode(ScreenContext& app) { return rx(app).exchange(cmd::kFixmod, "FIXMOD"); }

// A step that reads a setting back: the progress bar shows first_step to last_step, then the
// read; a failure shows `message` (and `message2` below it, unless 0) and quits.
struct SettingsRead {
    int first_step, last_step;
    std::int16_t (*read)(ScreenContext&);
    int message, message2;
};
constexpr SettingsRead kSettingsReads[] = {
    {14, 14, read_altitude, message::kReceiverFailed1, message::kReceiverFailed2},
    {15, 15, read_fix_mode, message::kFixmodFailed, 0},
    {16, 16, read_dgps_mode, message::kDgpsModeFailed, 0},
    {17, 17, read_dgps_station, message::kDgpsStationFailed, 0},
    {18, 21, select_wgs84, message::kSelgeoFailed, 0},  // the bar moves on 18 to 21 before it
    {22, 22, read_reference, message::kPrefllFailed, 0},
};

}  // namespace

StartupOutcome startup_sequence(ScreenContext& app) {
    ReceiverState& s = state(app);
    // The title, the logo, the program's name and date.
    clear_work_area(app);
    draw_title(app, msg(app, message::kStartupTitle));
    app.machine.video().put_image(kLogoX, kLogoY, startup_logo(), pc::PutAction::Overwrite);
    draw_text(app, 0, 48, kProgramName);
    draw_text(app, 0, 56, kVersionDate);

    receiver_wake(app);

    startup_step(app, 1);  // open the port and reset the receiver
    if (open_and_reset(app) != 0) {
        box2(app, message::kResetFailed1, message::kResetFailed2);
        quit(app);
        return StartupOutcome::kNoAnswer;
    }

    startup_step(app, 2);  // the receiver's date and time; without them it is switched off
    if (rx(app).exchange(cmd::kZdaQuery, "GPZDA") != 0) {
        const pc::DosDate d = app.machine.dos().get_date();
        rx(app).send_sentence(command_text(cmd::kZdaSetStartup, zda_time_text(seconds_of_day(app)).c_str(), d.day,
                                           d.month, d.year, static_cast<int>(s.zone_hours)));
        box2(app, message::kReceiverFailed1, message::kReceiverFailed2);
        const StartupOutcome out = quit(app);
        rx(app).send_sentence(cmd::kPwoff);
        return out;
    }

    startup_step(app, 3);  // the receiver's periodic output off
    if (rx(app).send_sentence(cmd::kOutoff) != 0) {
        box2(app, message::kReceiverFailed1, message::kReceiverFailed2);
        return quit(app);
    }

    startup_step(app, 4);  // this terminal's configuration, or the offer to upload it
    if (check_comment(app) != 0) {
        if (show_notice3(app, kQuestion, msg(app, message::kConfigQuestion1), msg(app, message::kConfigQuestion2),
                         msg(app, message::kConfigQuestion3)) != 0)
            return quit(app);
        const bool sent = upload_config(app);
        quit(app);
        return sent ? StartupOutcome::kUploaded : StartupOutcome::kFailed;
    }

    struct RawCheck {
        std::int16_t (*check)(ScreenContext&, int);
        int message;
    };
    constexpr RawCheck kRawChecks[] = {{check_prange, message::kPrangeFailed},
                                       {check_gpsdat, message::kGpsdatFailed},
                                       {check_dgpdat, message::kDgpdatFailed}};
    // The raw-data outputs of both ports must be off.
    int step = 5;
    for (const RawCheck& c : kRawChecks) {
        for (int port = 1; port <= 2; ++port) {
            startup_step(app, step++);
            if (c.check(app, port) != 0) {
                box1(app, c.message);
                return quit(app);
            }
        }
    }

    startup_step(app, 11);  // identification, tried once more after a pause
    std::int16_t code = identify_receiver(rx(app));
    if (code == kIdentNotAcceptable) {
        // The receiver may still be starting: one more try after a pause (no polling meanwhile).
        const std::int32_t until = app.machine.elapsed_ms() + kIdentRetryMs;
        while (app.machine.elapsed_ms() < until) app.machine.idle();
        code = identify_receiver(rx(app));
        if (code == kIdentNotAcceptable) {
            box1(app, message::kIdentNotAccepted);
            return quit(app);
        }
    }
    if (code != 0) {
        box2(app, message::kReceiverFailed1, message::kReceiverFailed2);
        return quit(app);
    }

    startup_step(app, 12);  // options
    code = read_options(rx(app));
    if (code == kOptionMissing) {
        box1(app, message::kOptionMissing);
        return quit(app);
    }
    if (code != 0) {
        box2(app, message::kReceiverFailed1, message::kReceiverFailed2);
        return quit(app);
    }

    startup_step(app, 13);  // family and model shown, output messages programmed
    draw_right(app, 48, text_of(s.model_family));
    draw_right(app, 56, text_of(s.model_label));
    if (program_outputs(app) != 0) {
        box2(app, message::kReceiverFailed1, message::kReceiverFailed2);
        return quit(app);
    }

    // Steps 14 to 22 read the receiver's settings back, each refused with its own message.
    for (const SettingsRead& r : kSettingsReads) {
        for (int k = r.first_step; k <= r.last_step; ++k) startup_step(app, k);
        if (r.read(app) != 0) {
            if (r.message2 != 0) box2(app, r.message, r.message2);
            else box1(app, r.message);
            return quit(app);
        }
    }
    for (int k = 23; k <= 26; ++k) startup_step(app, k);

    // The status column in place of the progress bar.
    clear_area(app, 226, 5, 239 - 226, 63 - 5);
    draw_status_column(app);
    // Status sentences since the outputs came back on may have drawn into the bar; the column
    // is drawn afresh, so its next reports must be drawn whatever was shown before.
    StatusColumnState& shown = app.ui.status_column;
    shown.shown_satellites = shown.shown_supply = -1;
    shown.shown_radio_ok = shown.shown_radio_level = -1;

    // Status output on, and with it the silence watchdog; radio status output for a rover
    // with a receiving radio.
    code = rx(app).send_outmes(3, 1);
    s.watchdog_on = 1;
    s.last_status_ms = app.machine.elapsed_ms();  // the silence is counted from here
    if (has_receiving_radio(s)) code = rx(app).send_outmes(9, 1);
    if (code != 0) {
        box1(app, message::kCommandFailed);
        return quit(app);
    }

    // The navigation selection, the melody, and Home comes next. (The melody is played while
    // start-up is still in front.)
    send_nav_select(app, has_receiving_radio(s) ? kNavSelectHome : kNavSelectOther);
    play_melody(app, kStartupMelody);
    pop_screen(app);
    return StartupOutcome::kHome;
}

namespace {

// The reset box's text on the console, then the port behind it and what to check.
void say_no_answer(ScreenContext& app) {
    const std::string com = "COM" + std::to_string(app.com_port_index + 1);
    const std::string device = app.machine.serial_line_name(rx(app).link().resources().base);
    std::string text =
        "\n" + std::string(msg(app, message::kResetFailed1)) + " " + msg(app, message::kResetFailed2) + "\n";
    text += "  " + com + (device.empty() ? "" : " is " + device + ",") + " at " +
            std::to_string(rx(app).link().baud()) + " baud, 8N1, RTS/CTS.\n";
    text += "  Check the cable, and that the receiver is powered on. --com" + std::to_string(app.com_port_index + 1) +
            "=DEVICE takes another port; --list-ports lists this host's ports.\n";
    app.machine.console().write(text);
}

}  // namespace

void startup_screen(ScreenContext& app) {
    const StartupOutcome outcome = startup_sequence(app);
    fill_home_icons(app);
    if (outcome == StartupOutcome::kHome) return;
    screen_dissolve(app);
    if (outcome == StartupOutcome::kUploaded)
        app.machine.console().write("\nThe receiver script was sent. Start quendal again.\n");
    if (outcome == StartupOutcome::kNoAnswer) say_no_answer(app);
    exit_program(app, outcome == StartupOutcome::kUploaded ? kExitNormal : kExitFailure);
}

}  // namespace quendal
