// The channel bar graph.
#include "quendal/screens/channel_bars.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "pc/format_text.h"
#include "quendal/core/fatal.h"
#include "quendal/core/message_numbers.h"
#include "quendal/screens/satellite_commands.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/choice_list.h"
#include "quendal/ui/key_readers.h"

namespace quendal {

namespace {

// Draws one bar per receiver channel and a details box, and keeps both current while tracking
// records arrive. channel_bar_screen takes the graph's memory, draws the frame, opens the data
// flow and then loops on keys. Records enter through show_channel_bar, which stores each valid one
// and redraws the bar and box it affects. The shared state is the BarGraph: its records survive
// changes of mode and count, while its bars hold the geometry and the height now on screen.
// lay_out has to run before a bar or the marker is drawn.
constexpr int kStateMessages[6] = {95, 98, 96, 99, 100, 97};  // by channel state 0 to 5
constexpr int kBoxX1 = 152, kBoxY1 = 8, kBoxX2 = 221, kBoxY2 = 61;
constexpr int kValueX = 172, kLevelX = 180, kLabelX = 156;
constexpr int kStateCells = (kBoxX2 - kLabelX) / 8;  // cells of the state text inside the box
constexpr int kMarkerTop = 58, kMarkerLine = 61;
constexpr int kWorkRight = 224;  // the status column begins after this
constexpr std::uint16_t kDotted = 0xAAAA, kSolid = 0xFFFF;
constexpr char kUpArrow = 24, kDownArrow = 25;
constexpr int kModeLevel = 0, kModeElevation = 1;

BarGraph& graph(ScreenContext& app) { return *app.satellites.bar_graph; }

void text_at(ScreenContext& app, int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
void text_at(ScreenContext& app, int x, int y, const char* format, ...) {
    // Values from a garbled line are cut at the work area's edge, clear of the status column.
    const int room = (kWorkRight - x) / 8;
    // A negative room must leave here, because the cast to size_t would turn it into a huge limit.
    // At x 196 the room is 28 / 8 = 3 cells, just enough for the channel number.
    if (room < 0) return;
    va_list ap;
    va_start(ap, format);
    const pc::FormattedText text = pc::vformat_bounded(static_cast<std::size_t>(room), format, ap);
    va_end(ap);
    draw_text(app, x, y, text.text.c_str());
}

int scale_of(int mode) { return mode == kModeElevation ? kElevationScale : kLevelScale; }
int mode_message(int mode) { return mode == kModeElevation ? message::kElevation : message::kLevel; }

// Touches the screen only when the new height differs from drawn_height, so that field must match
// what is on screen; -1 marks a bar not drawn since lay_out and counts as 0. Shrinking from 49 to
// 20 clears a height of 29 from y 7, down to y 36.
void draw_bar(ScreenContext& app, ChannelBar& b) {
    if (b.shown == 0) return;
    if (b.drawn_height == -1) b.drawn_height = 0;
    const int h = bar_height(b.value, b.scale, b.full_height);
    if (h == b.drawn_height) return;
    if (h > b.drawn_height) {
        app.machine.video().rectangle(b.left, b.base, b.left + b.width, b.base - h, true);
    } else {
        // Back to background from the top of a full bar down to the new height.
        clear_area(app, b.left, b.base - b.full_height, b.width, b.full_height - h);
    }
    b.drawn_height = static_cast<std::int16_t>(h);
}

// Places the bars for the present count and forgets their drawn heights without erasing anything,
// so old bars must be off the screen first. Bars beyond the count are only marked hidden and keep
// their old position.
void lay_out(ScreenContext& app) {
    BarGraph& g = graph(app);
    const BarLayout layout = bar_layout(g.count);
    const int scale = scale_of(app.bar_display_mode);
    for (int i = 0; i < kChannels; ++i) {
        ChannelBar& b = g.bars[static_cast<std::size_t>(i)];
        b.shown = i < g.count ? 1 : 0;
        if (b.shown != 0) {
            b.left = static_cast<std::int16_t>(kBarsLeft + i * layout.pitch);
            b.width = static_cast<std::int16_t>(layout.width);
            b.full_height = kBarFullHeight;
            b.base = kBarBase;
        }
        b.scale = static_cast<std::int16_t>(scale);
        b.value = 0.0f;
        b.drawn_height = -1;
    }
}

void draw_details(ScreenContext& app) {
    BarGraph& g = graph(app);
    const int c = g.selected;
    text_at(app, 196, 10, "%3d", c + 1);
    const ChannelRecord& r = g.records[static_cast<std::size_t>(c)];
    if (r.state < 0 || r.state > 5) return;
    // Blank-padded to the box's inner edge, so a shorter state text leaves nothing of a longer one.
    text_at(app, kLabelX, 28, "%-*.*s", kStateCells, kStateCells, msg(app, kStateMessages[r.state]));
    // State 0 gets blanks as wide as the fields, so numbers from an earlier record or channel do
    // not stay in the box.
    if (r.state == 0) {
        for (const int y : {20, 36, 44}) text_at(app, kValueX, y, "%6s", " ");
        text_at(app, kLevelX, 52, "%5s", " ");
        return;
    }
    text_at(app, kValueX, 20, "%3d %c", r.satellite, r.rising == 1 ? kUpArrow : kDownArrow);
    text_at(app, kValueX, 36, "%6.1f", static_cast<double>(r.elevation));
    text_at(app, kValueX, 44, "%6.1f", static_cast<double>(r.azimuth));
    text_at(app, kLevelX, 52, "%3ddB", r.level);
}

int marker_x(ScreenContext& app, int channel) { return graph(app).bars[static_cast<std::size_t>(channel)].left + 3; }

void draw_marker(ScreenContext& app) {
    const int x = marker_x(app, graph(app).selected);
    pc::Video& video = app.machine.video();
    video.line(x, kMarkerTop, x, kMarkerLine);
    video.line(x, kMarkerLine, kBoxX1, kMarkerLine);
}

// The marker's foot runs right to the box, so moving right leaves a stretch to erase, while moving
// left only lengthens it. With five channels, going from the first to the second moves x from 8 to
// 36 and clears the foot from 8 with width 27.
void move_selection(ScreenContext& app, int to) {
    BarGraph& g = graph(app);
    const int old_x = marker_x(app, g.selected);
    const int new_x = marker_x(app, to);
    clear_area(app, old_x, kMarkerTop, 0, kMarkerLine - kMarkerTop);
    if (new_x > old_x) clear_area(app, old_x, kMarkerLine, new_x - 1 - old_x, 0);
    g.selected = static_cast<std::int16_t>(to);
    draw_marker(app);
    draw_details(app);
}

// Works from the stored records, so a new mode or count shows without waiting for the receiver.
// Scale and value must change together, as level runs to 60 and elevation to 90.
void refill_and_draw(ScreenContext& app) {
    BarGraph& g = graph(app);
    for (int i = 0; i < kChannels; ++i) {
        ChannelBar& b = g.bars[static_cast<std::size_t>(i)];
        b.scale = static_cast<std::int16_t>(scale_of(app.bar_display_mode));
        b.value = bar_value(g.records[static_cast<std::size_t>(i)], app.bar_display_mode);
        draw_bar(app, b);
    }
}

void change_mode(ScreenContext& app, int mode) {
    if (mode == app.bar_display_mode) return;
    app.bar_display_mode = static_cast<std::int16_t>(mode);
    text_at(app, 8, 0, "%3s", msg(app, mode_message(mode)));
    refill_and_draw(app);
}

void change_count(ScreenContext& app, int n) {
    BarGraph& g = graph(app);
    if (n < kMinChannels || n > kMaxChannels || n == g.count) return;
    clear_area(app, kBarsLeft - 2, kMarkerTop, 153 - kBarsLeft, 3);
    // The old bars are taken down here, at value 0, while their geometry still holds; lay_out then
    // overwrites it.
    for (ChannelBar& b : g.bars) {
        if (b.shown == 0) continue;
        b.value = 0.0f;
        draw_bar(app, b);
    }
    g.count = static_cast<std::int16_t>(n);
    // Kept as a list index: 5 channels are stored as 0 and 16 as 11. The next visit to the screen
    // starts from it.
    app.bar_channel_choice = static_cast<std::int16_t>(n - kMinChannels);
    lay_out(app);
    g.selected = 0;
    draw_marker(app);
    refill_and_draw(app);
}

void draw_graph(ScreenContext& app) {
    BarGraph& g = graph(app);
    pc::Video& video = app.machine.video();
    clear_work_area(app);
    draw_title(app, msg(app, message::kChannelBarsTitle));
    draw_text(app, 208, 0, "2/2");
    text_at(app, 8, 0, "%3s", msg(app, mode_message(app.bar_display_mode)));
    lay_out(app);
    const int pitch = bar_layout(g.count).pitch;
    video.set_line_style(kDotted);
    video.line(kBarsLeft - 2, 7, kBarsLeft - 2, 57);
    video.line(kBarsLeft - 2, 57, kBarsLeft + g.count * pitch, 57);
    video.rectangle(kBoxX1, kBoxY1, kBoxX2, kBoxY2, false);
    video.line(154, 18, 219, 18);
    // draw_marker sets no style of its own, so solid must be back before it runs, here and on
    // later moves.
    video.set_line_style(kSolid);
    draw_text(app, kLabelX, 10, msg(app, message::kChannel));
    draw_text(app, kLabelX, 20, msg(app, message::kSatellite));
    draw_text(app, kLabelX, 36, msg(app, message::kElevation));
    draw_text(app, kLabelX, 44, msg(app, message::kAzimuth));
    draw_text(app, kLabelX, 52, msg(app, message::kLevel));
    draw_marker(app);
}

// Takes the 32 blocks from DOS memory (a shortage ends the program); they go back on every
// way out of the screen.
class BarGraphBlocks {
public:
    // Takes one block for each record and each bar of the 16 channels. The graph is handed to app
    // only once all are held. Drawing works on the records and bars inside BarGraph, not on these
    // blocks.
    explicit BarGraphBlocks(ScreenContext& app) : app_(app) {
        auto g = std::make_unique<BarGraph>();
        g->memory.reserve(2 * kChannels);
        for (int i = 0; i < kChannels; ++i) {
            for (const std::size_t size : {sizeof(ChannelRecord), sizeof(ChannelBar)}) {
                auto block = app.machine.dos().allocate(size);
                if (!block) {
                    // Gives back the blocks taken so far before the program ends. The fatal call
                    // must not return, since the code after it reads the empty result.
                    g.reset();
                    fatal_out_of_memory(app);
                }
                g->memory.push_back(std::move(*block));
            }
        }
        app.satellites.bar_graph = std::move(g);
    }
    ~BarGraphBlocks() {
        app_.satellites.data_flowing = 0;
        app_.satellites.bar_graph.reset();
    }
    BarGraphBlocks(const BarGraphBlocks&) = delete;
    BarGraphBlocks& operator=(const BarGraphBlocks&) = delete;

private:
    ScreenContext& app_;
};

}  // namespace

// A bar gets half the pitch, rounded up: 6 channels give pitch 143 / 6 = 23 and width 23 - 11 =
// 12, and 16 channels give 8 and 4.
BarLayout bar_layout(int count) {
    if (count <= 0) return {};
    const int pitch = (kBarsRight - kBarsLeft) / count;
    return {pitch, pitch - pitch / 2};
}

int bar_height(float value, int scale, int full_height) {
    if (scale == 0) return 0;
    if (!(value > 0.0f)) value = 0.0f;  // also a value that is not a number
    if (value > static_cast<float>(scale)) value = static_cast<float>(scale);
    // The cast drops the fraction: level 30 on scale 60 gives 49 * 30 / 60 = 24.5, so a height of
    // 24.
    return static_cast<int>(static_cast<float>(full_height) * value / static_cast<float>(scale));
}

float bar_value(const ChannelRecord& r, int mode) {
    return mode == kModeElevation ? r.elevation : static_cast<float>(r.level);
}

void update_channel_bars(ScreenContext& app) { show_channel_bar(app, app.receiver->state().channel); }

void show_channel_bar(ScreenContext& app, const ChannelRecord& r) {
    if (app.satellites.data_flowing == 0 || !app.satellites.bar_graph) return;
    // Records number channels from 1 and the arrays from 0; a number outside 1 to 16 would index
    // past them.
    if (r.channel < 1 || r.channel > kChannels) return;
    BarGraph& g = graph(app);
    const int c = r.channel - 1;
    // Stored even for a channel beyond the shown count, so that raising the count can draw it
    // straight away.
    g.records[static_cast<std::size_t>(c)] = r;
    if (c >= g.count) return;
    ChannelBar& b = g.bars[static_cast<std::size_t>(c)];
    b.value = bar_value(r, app.bar_display_mode);
    draw_bar(app, b);
    if (c == g.selected) draw_details(app);
}

void channel_bar_screen(ScreenContext& app) {
    BarGraphBlocks blocks(app);
    BarGraph& g = graph(app);
    // A remembered choice outside 0 to 11 falls back to 5 channels, which keeps the count within
    // the 16 bars.
    if (app.bar_channel_choice < 0 || app.bar_channel_choice > kMaxChannels - kMinChannels) app.bar_channel_choice = 0;
    g.count = static_cast<std::int16_t>(app.bar_channel_choice + kMinChannels);
    if (app.bar_display_mode != kModeLevel && app.bar_display_mode != kModeElevation) app.bar_display_mode = kModeLevel;
    g.selected = 0;
    draw_graph(app);
    draw_details(app);

    // Set before the request goes out, because show_channel_bar drops records while this is 0.
    app.satellites.data_flowing = 1;
    send_tracking_entry(app, false);

    for (;;) {
        const KeyCode key = wait_key(app);
        if (key == 'N' || key == 'n') {
            ChoiceList list;
            set_list_title(list, msg(app, message::kChannelCountTitle));
            for (int n = kMinChannels; n <= kMaxChannels; ++n) add_list_item(list, std::to_string(n));
            const int k = choose_from_list(app, list, app.bar_channel_choice, false);
            if (k >= 0) change_count(app, k + kMinChannels);
        } else if (key == 'P' || key == 'p') {
            ChoiceList list;
            set_list_title(list, msg(app, message::kBarModeTitle));
            // The item order matters: the chosen index is used as the mode, 0 for level and 1 for
            // elevation.
            add_list_item(list, msg(app, message::kLevel));
            add_list_item(list, msg(app, message::kElevation));
            const int k = choose_from_list(app, list, app.bar_display_mode, false);
            if (k >= 0) change_mode(app, k);
        } else if (key == KeyLeft) {
            move_selection(app, g.selected == 0 ? g.count - 1 : g.selected - 1);
        } else if (key == KeyRight) {
            move_selection(app, g.selected + 1 >= g.count ? 0 : g.selected + 1);
        } else if (key == KeyPgUp) {
            replace_screen(app, Screen::SatelliteList);
            break;
        } else if (is_common_key(key)) {
            if (handle_common_key(app, key) != 0) break;
        }
    }
    send_tracking_exit(app);
}

}  // namespace quendal
