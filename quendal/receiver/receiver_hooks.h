// What the receiver link needs from the user interface: the screen in front, the screens'
// updaters, the status column and message boxes. The defaults do nothing, so the link runs
// on its own (tests) until the program plugs in its interface.
#pragma once
#include <cstdint>
#include <span>

namespace quendal {

// The seven values of one per-channel tracking sentence.
struct ChannelRecord {
    std::int16_t channel = 0;       // 1 to 16
    std::int16_t satellite = 0;     // 0: none
    float elevation = 0.0f;         // degrees
    float azimuth = 0.0f;           // degrees
    std::int16_t rising = 0;        // 1 rising, 0 setting
    std::int16_t state = 0;         // 0 to 5
    std::int16_t level = 0;         // dB
};

class ReceiverHooks {
public:
    virtual ~ReceiverHooks() = default;

    // The ScreenId on top of the screen stack.
    virtual int top_screen() { return 1; }

    // Screen updaters, called while their screen is in front.
    virtual void show_channel_row(const ChannelRecord&) {}
    virtual void show_channel_bar(const ChannelRecord&) {}
    virtual void show_zone_date_time() {}
    virtual void show_station_position() {}
    virtual void update_position_status() {}
    virtual void show_radio_status() {}
    virtual void show_position_fix(std::span<const double, 6>) {}
    // One 8 x 8 glyph of the GGA view, replacing the pixels at (x, y).
    virtual void draw_glyph(int /*x*/, int /*y*/, char /*c*/) {}

    // Status column, whatever screen is shown.
    virtual void show_satellites_and_supply(int /*satellites*/, int /*supply_tenths*/) {}
    virtual void show_mode_letter(int /*fix_valid*/, int /*position_type*/, int /*differential_satellites*/) {}
    virtual void show_radio_level(int /*reception_ok*/, int /*level_db*/) {}

    // Information boxes with one or two lines of the message table.
    virtual void show_info(int /*message*/) {}
    virtual void show_info2(int /*message_1*/, int /*message_2*/) {}
};

}  // namespace quendal
