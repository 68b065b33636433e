// The satellite list.
#include "quendal/screens/satellite_list.h"

#include <cstdio>

#include "quendal/core/message_numbers.h"
#include "quendal/screens/satellite_commands.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

constexpr char kUpArrow = 24, kDownArrow = 25;
// The lowest whole number that still fits the two columns of the elevation.
constexpr int kLowestElevation = -9;

SatelliteListState& list(ScreenContext& app) { return app.satellites.list; }

// Decides whether a channel deserves a row: it needs a satellite number and a state other than 0
// and 2.
bool listed(const ChannelRecord& r) { return r.satellite != 0 && r.state != 0 && r.state != 2; }
bool valid_channel(int channel) { return channel >= 1 && channel <= kChannels; }

void blank_row(ScreenContext& app, int slot) {
    // 13 blanks cover the 12 cells of the row text and the state letter that follows them.
    char blank[16];
    std::snprintf(blank, sizeof blank, "%13s", " ");
    draw_text(app, slot_x(slot), slot_y(slot), blank);
}

void draw_row(ScreenContext& app, int slot, const ChannelRecord& r) {
    // A row from a garbled line never reaches past its 12 cells (the letter and the status column follow).
    draw_text(app, slot_x(slot), slot_y(slot), satellite_row_text(r).substr(0, 12).c_str());
    // The letter goes 96 pixels in, which is 12 cells of 8, right after the row text.
    const char letter[2] = {satellite_state_letter(r.state), '\0'};
    draw_text(app, slot_x(slot) + 96, slot_y(slot), letter);
}

void draw_header(ScreenContext& app) {
    draw_text(app, 0, 0, "Sv");
    draw_text(app, 24, 0, "El");
    draw_text(app, 48, 0, "Azi");
    app.machine.video().line(112, 0, 112, 64);
    draw_text(app, 120, 0, "Sv");
    draw_text(app, 144, 0, "El");
    draw_text(app, 168, 0, "Azi");
    draw_text(app, 208, 0, "1/2");
}

}  // namespace

namespace {
// The integer part of a value from the line, kept within [low, high] (a value that is not a
// number counts as low), so no conversion can overflow.
int integer_part(float v, int low, int high) {
    if (!(v >= static_cast<float>(low))) return low;
    if (v >= static_cast<float>(high)) return high;
    return static_cast<int>(v);
}
}  // namespace

std::string satellite_row_text(const ChannelRecord& r) {
    const int elevation = integer_part(r.elevation, kLowestElevation, 999);
    // Only 1 means rising; any other value shows the setting arrow.
    const char arrow = r.rising == 1 ? kUpArrow : kDownArrow;
    char buf[48];
    // The widths add up to 12 cells: satellite 7 at elevation 45.8 and azimuth 123.4 gives " 7 45
    // 123", a blank, the arrow and a blank. Fractions are cut off, not rounded, and an elevation
    // of -9.7 shows as -9.
    std::snprintf(buf, sizeof buf, "%2d %2d %3d %c ", r.satellite, elevation, integer_part(r.azimuth, -999, 9999),
                  arrow);
    return buf;
}

// States 0 and 2 do not get this far because listed refuses them; a state above 5 is listed with a
// blank letter.
char satellite_state_letter(int state) {
    switch (state) {
    case 1:
    case 3: return 'R';
    case 4: return 'U';
    case 5: return 'S';
    default: return ' ';
    }
}

// Needs a receiver to be present when it is called.
void update_satellite_list(ScreenContext& app) { show_channel_row(app, app.receiver->state().channel); }

// Keeps the newest record of each channel, frees rows whose channel has nothing left to list, then
// places this record. Rows never move up: a freed slot stays blank until a satellite without a row
// takes it.
void show_channel_row(ScreenContext& app, const ChannelRecord& r) {
    if (!valid_channel(r.channel)) return;
    SatelliteListState& s = list(app);
    // Has to come before the sweep, which judges slots by these records. If satellite 12 was shown
    // for channel 3 and channel 3 now reports state 2, the sweep finds that here, blanks the row,
    // and the record itself is then not placed.
    s.latest[static_cast<std::size_t>(r.channel - 1)] = r;

    for (int i = 0; i < kSatelliteSlots; ++i) {
        ChannelRecord& slot = s.slots[static_cast<std::size_t>(i)];
        if (slot.satellite == 0 || !valid_channel(slot.channel)) continue;  // free already
        if (!listed(s.latest[static_cast<std::size_t>(slot.channel - 1)])) {
            slot = ChannelRecord{};
            blank_row(app, i);
        }
    }

    if (!listed(r)) return;
    int target = -1;
    // A satellite that already has a row keeps it, even when it arrives on another channel. Only
    // when none is found does the next loop take the first free slot, so a satellite does not get
    // two rows.
    for (int i = 0; i < kSatelliteSlots && target < 0; ++i)
        if (s.slots[static_cast<std::size_t>(i)].satellite == r.satellite) target = i;
    for (int i = 0; i < kSatelliteSlots && target < 0; ++i)
        if (s.slots[static_cast<std::size_t>(i)].satellite == 0) target = i;
    // With every slot taken the record is not shown, though it stays in latest; a later record of
    // that satellite tries again.
    if (target < 0) return;
    s.slots[static_cast<std::size_t>(target)] = r;
    draw_row(app, target, r);
}

void satellite_list_screen(ScreenContext& app) {
    clear_work_area(app);
    // Only the headings are drawn here; the rows are filled by update_satellite_list as channel
    // records are handed to it.
    draw_header(app);
    if (!send_tracking_entry(app, true)) {
        show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
        pop_screen(app);
        return;
    }
    for (;;) {
        const KeyCode key = wait_key(app);
        if (is_common_key(key)) {
            if (handle_common_key(app, key) != 0) break;
        } else if (key == KeyPgDn) {
            // The other page is put in place first and the loop then ends, so this way out also
            // reaches the switching-off below.
            replace_screen(app, Screen::ChannelBars);
            break;
        }
    }
    send_tracking_exit(app);
}

}  // namespace quendal
