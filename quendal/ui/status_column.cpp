// Drawing the status column and raising its alarms.
#include "quendal/ui/status_column.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "quendal/core/message_numbers.h"
#include "quendal/ui/melody.h"
#include "quendal/ui/message_box.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

namespace {

// Measured from the left edge, both ends included: 228 + 7 = 235 is the last pixel filled.
constexpr int kSupplyBarMax = 7;     // the battery body holds 8 pixels: x 228 to 235
constexpr int kRadioAlarmDb = -115;  // at or below: melody 3
constexpr int kMelodyRadio = 3;
constexpr int kMelodyLowSupply = 5;

// One-bit picture from rows of '#' (ink) and '.' (background).
pc::Image image_from_art(std::initializer_list<std::string_view> rows) {
    // The first row sets the width, so at least one row must be given. Longer rows are cut to it,
    // and shorter ones leave their last pixels as make() set them.
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows.begin()->size());
    pc::Image image = pc::Image::make(width, height);
    int y = 0;
    for (std::string_view row : rows) {
        for (int x = 0; x < width && x < static_cast<int>(row.size()); ++x)
            image.set_pixel(x, y, row[static_cast<std::size_t>(x)] == '#');
        ++y;
    }
    return image;
}

pc::Video& video(UiContext& app) { return app.machine.video(); }

// With no receiver linked this reads as 0, the value that lets the low-supply alarm run.
std::int16_t status_alarm(const UiContext& app) { return app.receiver ? app.receiver->state().status_alarm : 0; }

// The fill mask belongs to the video and is not put back here, so it is set to solid before each
// fill.
void fill_solid(UiContext& app, int x1, int y1, int x2, int y2) {
    pc::Video& v = video(app);
    v.set_fill_mask({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    v.rectangle(x1, y1, x2, y2, true);
}

}  // namespace

const pc::Image& satellite_image() {
    static const pc::Image image = image_from_art({
        "....##....",
        "....##....",
        "###....###",
        "#.#.##.#.#",
        "##########",
        "#.#.##.#.#",
        "###....###",
        "....##....",
        "...#..#...",
        "..#....#..",
    });
    return image;
}

// The inner box must match the bar in show_radio_level: drawn at y 42, its rows 9 to 11 land on y
// 51 to 53, and its nine inner columns on x 228 to 236.
const pc::Image& radio_image() {
    static const pc::Image image = image_from_art({
        "..#.....#..",
        ".#..#.#..#.",
        ".#.#.#.#.#.",
        ".#..#.#..#.",
        "..#..#..#..",
        ".....#.....",
        "....#.#....",
        "...#...#...",
        "###########",
        "#.........#",
        "#.........#",
        "#.........#",
        "###########",
    });
    return image;
}

const pc::Image& battery_image() {
    static const pc::Image image = image_from_art({
        "##########..",
        "#........###",
        "#........###",
        "#........###",
        "##########..",
    });
    return image;
}

// Overwriting wipes any bar or blink inside the pictures but leaves the shown values alone. At
// start-up these are -1, so the first real reading draws its number or bar.
void draw_status_column(UiContext& app) {
    if (app.receiver && is_rover(app.receiver->state())) video(app).rectangle(227, 9, 238, 19, false);
    video(app).put_image(kColumnX, kSatelliteY, satellite_image(), pc::PutAction::Overwrite);
    video(app).put_image(kColumnX, kRadioY, radio_image(), pc::PutAction::Overwrite);
    video(app).put_image(kColumnX, kBatteryY, battery_image(), pc::PutAction::Overwrite);
}

// The order of the tests matters: a valid fix of type 1 with no differential satellites gives 'G',
// not 'E'. A valid fix of type 2 with 5 of them matches no branch, so '?' is drawn and the stored
// state stays as it was.
void show_mode_letter(UiContext& app, int fix_valid, int position_type, int differential_satellites) {
    char letter = '?';
    std::int16_t state = app.receiver ? app.receiver->state().fix_letter_state : -1;
    if (fix_valid == 0) {
        letter = 'H';
        state = -1;
    } else if (differential_satellites == 0 || position_type == 0) {
        letter = 'G';
        state = 1;
    } else if (position_type == 1) {
        letter = 'E';
        state = 0;
    }
    if (app.receiver) app.receiver->state().fix_letter_state = state;
    const char text[2] = {letter, '\0'};
    draw_text(app, 229, kLetterY, text);
}

// The clamp keeps the text at two characters: 7 gives " 7", 120 gives "99", -30 gives "-9". The
// cell is cleared first because Or adds ink and removes none.
void draw_two_digits(UiContext& app, int y, int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%2d", std::clamp(n, -9, 99));
    clear_area(app, kColumnX, y, 11, 7);
    const auto glyph = [&](char c) -> const pc::Image& { return app.display.glyphs[static_cast<unsigned char>(c)]; };
    if (text[0] != ' ') {
        video(app).put_image(227, y, glyph(text[0]), pc::PutAction::Overwrite);
        video(app).put_image(233, y, glyph(text[1]), pc::PutAction::Or);
    } else {
        video(app).put_image(229, y, glyph(text[1]), pc::PutAction::Or);
    }
}

// The mode letter is drawn at y 11, inside this number's cell, so the two share one spot.
void show_status_number(UiContext& app, int n) { draw_two_digits(app, kNumberY, n); }

void show_satellites_and_supply(UiContext& app, int n, int s) {
    StatusColumnState& st = app.ui.status_column;
    const int threshold = app.low_supply_threshold;
    // Xor of the picture with itself blanks it and the next call brings it back, so the icon
    // blinks at the caller's pace. Once the count rises above 4, the Overwrite below ends the
    // blink with the icon visible.
    if (n <= 4) video(app).put_image(kColumnX, kSatelliteY, satellite_image(), pc::PutAction::Xor);
    if (n != st.shown_satellites) {
        st.shown_satellites = static_cast<std::int16_t>(n);
        if (n > 4) video(app).put_image(kColumnX, kSatelliteY, satellite_image(), pc::PutAction::Overwrite);
        draw_two_digits(app, kSatelliteCountY, n);
    }
    if (s != st.shown_supply) {
        st.shown_supply = static_cast<std::int16_t>(s);
        video(app).put_image(kColumnX, kBatteryY, battery_image(), pc::PutAction::Overwrite);
        if (threshold < s) {
            // With a threshold of 90, a supply of 93 fills x 228 to 231, and 97 or more fills the
            // body up to 235.
            fill_solid(app, 228, 60, 228 + std::min(s - threshold, kSupplyBarMax), 62);
            st.supply_alarm_latched = 0;
        }
    }
    if (s <= threshold && status_alarm(app) == 0) {
        video(app).put_image(kColumnX, kBatteryY, battery_image(), pc::PutAction::Xor);
        // The latch gives one melody and notice per low spell. Busy covers a call arriving while
        // the notice is still up: even if a higher reading has released the latch, no second
        // notice opens. Both must be set before show_notice.
        if (st.supply_alarm_latched == 0 && st.supply_alarm_busy == 0) {
            st.supply_alarm_latched = 1;
            st.supply_alarm_busy = 1;
            play_melody(app, kMelodyLowSupply);
            show_notice(app, kNoticeInformation, msg(app, message::kLowSupply));
            st.supply_alarm_busy = 0;
        }
    }
}

void show_radio_level(UiContext& app, int ok, int level) {
    StatusColumnState& st = app.ui.status_column;
    if (ok != st.shown_radio_ok || level != st.shown_radio_level) {
        st.shown_radio_ok = static_cast<std::int16_t>(ok);
        st.shown_radio_level = static_cast<std::int16_t>(level);
        video(app).put_image(kColumnX, kRadioY, radio_image(), pc::PutAction::Overwrite);
        // A level of -109 or better fills nine pixels, -110 to -114 six, -115 to -118 three, and
        // anything weaker leaves the box empty.
        int end = 0;
        if (level >= -109) end = 236;
        else if (level >= -114) end = 233;
        else if (level >= -118) end = 230;
        if (end != 0) fill_solid(app, 228, 51, end, 53);
    }
    // Levels of -112, -116, -117, -114, -115 play the melody twice, at -116 and at the last -115,
    // since -114 releases the latch.
    if (st.radio_alarm_latched == 0 && level <= kRadioAlarmDb) {
        play_melody(app, kMelodyRadio);
        st.radio_alarm_latched = 1;
    } else if (st.radio_alarm_latched != 0 && level > kRadioAlarmDb) {
        st.radio_alarm_latched = 0;
    }
    // Xor flips just the picture's ink, so the outline blinks while the bar stays. When ok
    // changes, the redraw above restores the whole picture.
    if (ok == 0) video(app).put_image(kColumnX, kRadioY, radio_image(), pc::PutAction::Xor);
}

}  // namespace quendal
