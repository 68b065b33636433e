// The date-and-time screen and its UTC texts.
#include "quendal/screens/date_time.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "quendal/core/clock_texts.h"
#include "quendal/core/message_numbers.h"
#include "quendal/core/receiver_commands.h"
#include "quendal/receiver/commands.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/editor_box.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

// Shows zone, local time, date and UTC, and changes zone, date or time by sending the receiver a
// ZDA command. UTC is worked out from the DOS time with the zone in the receiver state. After a
// change the receiver is queried again, at once for the zone and normally through a four-second
// timer for date and time. While awaiting_reply is set the clock tick leaves the UTC row alone;
// show_zone_date_time clears it and redraws the values.
constexpr int kZoneRow = 16, kLocalRow = 24, kDateRow = 32, kUtcRow = 48;
constexpr int kPlaceholderX = 160;
constexpr std::int32_t kClockPeriodMs = 1000;
constexpr std::int32_t kRequeryMs = 4000;

DateTimeState& dt(ScreenContext& app) { return app.date_time; }

const ReceiverState& rstate(ScreenContext& app) {
    static const ReceiverState kNone{};  // read-only: a run without a receiver link
    return app.receiver ? app.receiver->state() : kNone;
}

// A value ending at text column 28.
void draw_right(ScreenContext& app, int y, const std::string& text) {
    // Eight characters start at (28 - 8) * 8 = 160, which is kPlaceholderX, so a value and its
    // dashes cover the same cells.
    draw_text(app, (28 - static_cast<int>(text.size())) * 8, y, text.c_str());
}

// Sends; on failure shows message 115 and gives 0.
int send_warn(ScreenContext& app, const std::string& text) {
    // The result is turned round here: send_command gives 0 on success, while this gives 1, and
    // the setters stop on 0.
    if (send_command(app, text) != 0) {
        show_notice(app, kNoticeInformation, msg(app, message::kCommandFailed));
        return 0;
    }
    return 1;
}

int send_zda_query(ScreenContext& app) { return send_warn(app, cmd::kZdaQuery); }

// The zone's offset of local time from UTC in seconds (the minutes with their own sign).
std::int64_t zone_seconds(const ReceiverState& s) {
    return static_cast<std::int64_t>(s.zone_hours) * 3600 + static_cast<std::int64_t>(s.zone_minutes) * 60;
}

// UTC calendar fields of local seconds `s` of the DOS date, `offset` seconds east of UTC.
bool utc_fields(ScreenContext& app, std::int64_t local_seconds_of_day, std::int64_t offset, std::tm& out) {
    const pc::DosDate d = app.machine.dos().get_date();
    std::tm midnight{};
    midnight.tm_year = d.year - 1900;
    midnight.tm_mon = d.month - 1;
    midnight.tm_mday = d.day;
    // timegm reads the fields as UTC, so the host's own time zone stays out of the sum. A midnight
    // is a multiple of 86400 seconds, so -1 can only mean failure.
    const std::time_t day_start = timegm(&midnight);
    if (day_start == static_cast<std::time_t>(-1)) return false;
    // The sum may leave the day, and gmtime_r then moves the date: 01:00 local, two hours east, is
    // 3600 - 7200 = -3600, or 23:00 the day before.
    const std::time_t when = static_cast<std::time_t>(day_start + local_seconds_of_day - offset);
    return gmtime_r(&when, &out) != nullptr;
}

// The time of day of `t` as a ZDA time field: "hhmmss.00".
std::string zda_time(const std::tm& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02i%02i%02i.00", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// UTC now from the DOS time and the receiver's zone (the time of day; the date is not kept).
std::optional<std::tm> utc_now(ScreenContext& app) {
    const ReceiverState& s = rstate(app);
    // The extra 24 hours keep the sum from going negative east of UTC: 01:00 at zone +2 gives 3600
    // + 22 * 3600 = 82800, or 23:00. The day it lands on has no meaning.
    const std::time_t t =
        static_cast<std::time_t>(seconds_of_day(app) + (24 - s.zone_hours) * 3600 - s.zone_minutes * 60);
    std::tm f{};
    if (gmtime_r(&t, &f) == nullptr) return std::nullopt;
    return f;
}

// Step 4 of a date or time change: ask again in four seconds, or at once without a timer.
int requery_later(ScreenContext& app) {
    // The id is kept because the expiry reaches date_time_screen as a key equal to it; 0 means
    // that no timer was made.
    dt(app).requery_timer = create_timer(app, 1, kRequeryMs, 0);
    if (dt(app).requery_timer != 0) return 1;
    show_notice(app, kNoticeInformation, msg(app, message::kNoTimer));
    return send_zda_query(app);
}

void copy_date(std::array<char, 30>& out, const std::string& text) {
    std::snprintf(out.data(), out.size(), "%.8s", text.c_str());
}

// Removes the one-second timer on every way out of the screen.
class ClockTimerGuard {
public:
    explicit ClockTimerGuard(ScreenContext& app) : app_(app) {}
    ~ClockTimerGuard() {
        if (dt(app_).clock_timer != 0) delete_timer(app_, dt(app_).clock_timer);
        dt(app_).clock_timer = 0;
    }
    ClockTimerGuard(const ClockTimerGuard&) = delete;
    ClockTimerGuard& operator=(const ClockTimerGuard&) = delete;

private:
    ScreenContext& app_;
};

}  // namespace

// zone_minutes is taken as a magnitude and gets the sign of the hours: -3 and 30 give -180 - 30 =
// -210.
std::int16_t zone_to_minutes(int zone_hours, int zone_minutes) {
    const int sign = zone_hours < 0 ? -1 : 1;
    return static_cast<std::int16_t>(zone_hours * 60 + zone_minutes * sign);
}

// The minutes come out as a magnitude from 0 to 59 and the sign goes to the hours: -210 gives -3
// and 30.
ZoneSplit split_zone_minutes(int minutes) {
    const int sign = minutes < 0 ? -1 : 1;
    const int magnitude = std::abs(minutes);
    return {sign * (magnitude / 60), magnitude % 60};
}

// The sign counts in the width of 3, so 2 hours print as +02. The three trailing blanks set the
// visible text three columns left of the other values once draw_right has aligned it.
std::string zone_text(int hours, int minutes) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%+03d:%02d   ", hours, minutes);
    return buf;
}

std::string utc_clock_text(ScreenContext& app) {
    const std::optional<std::tm> f = utc_now(app);
    if (!f) return "--:--:--";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02i:%02i:%02i", f->tm_hour, f->tm_min, f->tm_sec);
    return buf;
}

std::string utc_zda_time_now(ScreenContext& app) {
    const std::optional<std::tm> f = utc_now(app);
    return f ? zda_time(*f) : "000000.00";
}

void refresh_clock(ScreenContext& app) {
    draw_right(app, kLocalRow, local_clock_text(app));
    // While a reply is awaited the local time goes on ticking, but the UTC row keeps its dashes.
    if (dt(app).awaiting_reply == 0) draw_right(app, kUtcRow, utc_clock_text(app));
}

void show_zone_date_time(ScreenContext& app) {
    const ReceiverState& s = rstate(app);
    // Has to be cleared before refresh_clock, which skips the UTC row while it is set.
    dt(app).awaiting_reply = 0;
    draw_right(app, kZoneRow, zone_text(s.zone_hours, s.zone_minutes));
    refresh_clock(app);
    draw_right(app, kDateRow, local_date_text(app));
    draw_right(app, kUtcRow, utc_clock_text(app));
}

// Calculates with the new offset, since the receiver state still holds the old zone: 10:00 local
// with 120 minutes is sent as 08:00. Gives 1 only if both the command and the query after it went
// out.
int set_zone(ScreenContext& app, int minutes) {
    const ZoneSplit zone = split_zone_minutes(minutes);
    draw_right(app, kZoneRow, zone_text(zone.hours, zone.minutes));
    // The handheld's local time stays; UTC follows from the new offset, its date included.
    std::tm utc{};
    if (!utc_fields(app, seconds_of_day(app), static_cast<std::int64_t>(minutes) * 60, utc)) return 0;
    const std::string text = command_text(cmd::kZdaSetZone, zda_time(utc).c_str(), utc.tm_mday, utc.tm_mon + 1,
                                          utc.tm_year + 1900, zone.hours, zone.minutes);
    if (send_warn(app, text) == 0) return 0;
    return send_zda_query(app);
}

int set_date(ScreenContext& app, const char* text) {
    draw_right(app, kDateRow, text);
    int day = 0, month = 0, year = 0;
    std::sscanf(text, "%d/%d/%d", &day, &month, &year);
    // Two-digit years from 98 up belong to the 1900s and lower ones to the 2000s: 98 becomes 1998
    // and 97 becomes 2097.
    year += year < 98 ? 2000 : 1900;
    char date_field[32];
    std::snprintf(date_field, sizeof date_field, "%02d,%02d,%04d", day, month, year);
    const ReceiverState& s = rstate(app);
    const std::string command =
        command_text(cmd::kZdaSetDate, utc_zda_time_now(app).c_str(), date_field, s.zone_hours, s.zone_minutes);
    if (send_warn(app, command) == 0) return 0;
    return requery_later(app);
}

// The date sent is the UTC one, which can differ from the local date near midnight. Gives 1 only
// when the command went out and a new query is sent or scheduled; the caller puts up the UTC
// dashes only then.
int set_time(ScreenContext& app, std::int32_t seconds) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    draw_right(app, kLocalRow, shown);
    const ReceiverState& s = rstate(app);
    std::tm utc{};
    if (!utc_fields(app, seconds, zone_seconds(s), utc)) {
        show_notice2(app, kNoticeInformation, msg(app, message::kTimeNotSet1), msg(app, message::kTimeNotSet2));
        return 0;
    }
    const std::string command = command_text(cmd::kZdaSetZone, zda_time(utc).c_str(), utc.tm_mday, utc.tm_mon + 1,
                                             utc.tm_year + 1900, s.zone_hours, s.zone_minutes);
    if (send_warn(app, command) == 0) return 0;
    return requery_later(app);
}

void date_time_screen(ScreenContext& app) {
    clear_work_area(app);
    dt(app).awaiting_reply = 0;
    draw_title(app, msg(app, message::kDateTimeTitle));

    dt(app).clock_timer = create_timer(app, 0, kClockPeriodMs, 0);
    ClockTimerGuard guard(app);
    // The screen goes on without the timer, but no ticks then arrive to redraw the times.
    if (dt(app).clock_timer == 0) show_notice(app, kNoticeInformation, msg(app, message::kNoTimer));

    send_zda_query(app);

    draw_text(app, 0, kZoneRow, msg(app, message::kZone));
    draw_text(app, 0, kLocalRow, msg(app, message::kLocalTime));
    draw_text(app, 0, kDateRow, msg(app, message::kDate));
    draw_text(app, 0, kUtcRow, msg(app, message::kUtcTime));
    draw_right(app, kUtcRow, utc_clock_text(app));

    for (;;) {
        const KeyCode key = wait_key_or_timer(app);
        if (key == 0 || key == KeyEnter) continue;
        if (is_common_key(key)) {
            if (handle_common_key(app, key) != 0) break;
        } else if (key == 'D' || key == 'd') {
            const ReceiverState& s = rstate(app);
            // 2024 becomes 24 and 1998 becomes 98, the form set_date reads back. A year of 0
            // becomes -1900, which makes the text longer than eight characters.
            const int year = s.zda_year < 2000 ? s.zda_year - 1900 : s.zda_year - 2000;
            std::array<char, 30> text{};
            const int n = std::snprintf(text.data(), text.size(), "%02d/%02d/%02d", s.zda_day, s.zda_month, year);
            // Without a usable date from the receiver (none yet, or fields beyond two digits)
            // the editor starts from the handheld's date rather than from a broken template.
            if (n != 8 || s.zda_year == 0) copy_date(text, local_date_text(app));
            if (edit_date_box(app, msg(app, message::kDate), text, {}) == 0) {
                set_date(app, text.data());
                dt(app).awaiting_reply = 1;
                draw_text(app, kPlaceholderX, kDateRow, "--/--/--");
            }
        } else if (key == 'O' || key == 'o') {
            const ReceiverState& s = rstate(app);
            std::int16_t minutes = zone_to_minutes(s.zone_hours, s.zone_minutes);
            // A result of 0 means the edit was accepted, and set_zone then gets the value left in
            // minutes.
            if (edit_zone_offset_box(app, msg(app, message::kZone), minutes, {}) == 0) set_zone(app, minutes);
        } else if (key == 'T' || key == 't') {
            std::int32_t seconds = seconds_of_day(app);
            if (edit_seconds_of_day_box(app, msg(app, message::kLocalTime), seconds, {}) == 0 &&
                set_time(app, seconds) == 1) {
                // Stops the one-second refresh from writing over the dashes drawn next.
                dt(app).awaiting_reply = 1;
                draw_text(app, kPlaceholderX, kUtcRow, "--:--:--");
            }
        } else if (key < 0 && key == dt(app).clock_timer) {
            refresh_clock(app);
        } else if (key < 0 && key == dt(app).requery_timer) {
            send_zda_query(app);
        }
    }
}

}  // namespace quendal
