// The home screen.
#include "quendal/screens/home.h"

#include <cstdio>
#include <string>

#include "quendal/core/clock_texts.h"
#include "quendal/core/message_numbers.h"
#include "quendal/receiver/parse_area.h"
#include "quendal/screens/home_pictograms.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/choice_list.h"
#include "quendal/ui/key_help.h"
#include "quendal/ui/key_readers.h"

namespace quendal {

namespace {

// Draws six icons, moves a dotted frame between them and pushes the screen the operator picks. One
// constant table gives positions, titles and targets; fill_home_icons copies it with the message
// texts into the icon records, and has to run before a list can be opened. The highlighted icon
// and the pending list entry live in app.home and so outlast a visit: home_screen returns after
// pushing a screen, and when it runs again a pending entry reopens the same list before any key is
// read.
struct IconEntry {
    int message;
    ScreenId screen;
};

// Unused entries are padded with {0, 0}. home_entry_screen checks the entry against count, so
// padding is not taken for a screen.
struct IconRow {
    int x, y;
    int title;
    int count;
    IconEntry entries[3];
};

// The six icons: position, list title, and the entries in list order with what each opens.
// The clock and the question mark have no list: their one entry opens at once.
constexpr IconRow kIcons[6] = {
    {16, 10, 46, 2, {{48, Screen::GgaView}, {47, Screen::OutputPorts}, {0, 0}}},
    {62, 10, 34, 2, {{35, Screen::Differential}, {36, Screen::StationPosition}, {0, 0}}},
    {108, 10, 38, 2, {{40, Screen::Position}, {39, Screen::ReferencePosition}, {0, 0}}},
    {16, 38, 37, 3, {{41, Screen::FixMode}, {42, Screen::SatelliteList}, {45, Screen::SatelliteDeselect}}},
    {62, 38, 44, 0, {{0, Screen::DateTime}, {0, 0}, {0, 0}}},
    {108, 38, 43, 0, {{0, Screen::About}, {0, 0}, {0, 0}}},
};

constexpr std::uint16_t kDotted = 0xAAAA;
constexpr std::uint16_t kSolid = 0xFFFF;

HomeState& home(ScreenContext& app) { return app.home; }

// A text ending at text column 28.
void draw_right(ScreenContext& app, int y, const std::string& text) {
    // Eight pixels to a column: the 8 characters of "--/--/--" start at column 20, x 160.
    draw_text(app, (28 - static_cast<int>(text.size())) * 8, y, text.c_str());
}

std::string date_text(const ReceiverState& s) {
    if (s.zda_year == 0) return "--/--/--";  // no date from the receiver yet
    // 1998 becomes 98 and 2024 becomes 24.
    const int year = s.zda_year < 2000 ? s.zda_year - 1900 : s.zda_year - 2000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", s.zda_day, s.zda_month, year);
    return buf;
}

std::string voltage_text(const ReceiverState& s) {
    char buf[32];
    // The width of 4 pads 9.5 to " 9.5V", as long as "12.3V", so a redraw in place covers the old
    // text.
    std::snprintf(buf, sizeof buf, "%4.1fV", s.status_voltage);
    return buf;
}

void move_highlight(ScreenContext& app, int icon) {
    HomeState& h = home(app);
    if (icon == h.current_icon) return;
    // Runs while current_icon still names the old icon, whose frame it erases.
    unhighlight_icon(app, h.current_icon);
    h.current_icon = static_cast<std::int16_t>(icon);
    highlight_icon(app, icon);
}

}  // namespace

ScreenId home_entry_screen(int icon, int entry) {
    if (icon < 0 || icon > 5) return -1;
    const IconRow& row = kIcons[icon];
    // A count of 0 still allows entry 0: icon 4 with entry 0 gives the date-and-time screen, with
    // entry 1 it gives -1.
    const int entries = row.count == 0 ? 1 : row.count;
    if (entry < 0 || entry >= entries) return -1;
    return row.entries[entry].screen;
}

std::int16_t first_home_icon(std::int16_t radio_type) {
    switch (radio_type) {
    case 0: return 1;
    case 2: return 2;
    default: return 0;
    }
}

void fill_home_icons(ScreenContext& app) {
    for (int i = 0; i < 6; ++i) {
        const IconRow& row = kIcons[i];
        HomeIcon& icon = home(app).icons[static_cast<std::size_t>(i)];
        // Clears the whole record, including the remembered last choice.
        icon = HomeIcon{};
        copy_text(icon.title, msg(app, row.title));
        icon.id = static_cast<std::int16_t>(i);
        icon.item_count = static_cast<std::int16_t>(row.count);
        icon.last_choice = 0;
        for (int e = 0; e < row.count; ++e) {
            HomeIconItem& item = icon.items[static_cast<std::size_t>(e)];
            item.id = row.entries[e].screen;
            // Shown numbers start at 1, entries at 0. A long text is cut to fit the 30-character
            // array with its terminator.
            std::snprintf(item.text.data(), item.text.size(), "%d- %s", e + 1, msg(app, row.entries[e].message));
        }
        icon.x = static_cast<std::int16_t>(row.x);
        icon.y = static_cast<std::int16_t>(row.y);
        icon.image = &home_pictogram(i);
    }
}

void draw_icon(ScreenContext& app, int i) {
    const HomeIcon& icon = home(app).icons[static_cast<std::size_t>(i)];
    const pc::Image& image = icon.image ? *icon.image : home_pictogram(i);
    // Or only adds pixels, so an old frame has to be cleared before the icon is redrawn.
    app.machine.video().put_image(kIcons[i].x, kIcons[i].y, image, pc::PutAction::Or);
}

void highlight_icon(ScreenContext& app, int i) {
    const int x = kIcons[i].x, y = kIcons[i].y;
    pc::Video& video = app.machine.video();
    video.set_line_style(kDotted);
    // The frame stands two pixels clear of the 30 x 24 pictogram, which covers x to x + 29 and y
    // to y + 23.
    video.rectangle(x - 2, y - 2, x + 31, y + 25, false);
    video.set_line_style(kSolid);
}

void unhighlight_icon(ScreenContext& app, int i) {
    // The cleared area takes the pictogram with the frame, hence the redraw.
    clear_area(app, kIcons[i].x - 2, kIcons[i].y - 2, 33, 27);
    draw_icon(app, i);
}

std::int16_t open_icon_menu(ScreenContext& app, int i) {
    HomeIcon& icon = home(app).icons[static_cast<std::size_t>(i)];
    // Returning 0 makes home_screen open entry 0 at once, without a list.
    if (icon.item_count < 2) return 0;
    ChoiceList list;
    set_list_title(list, text_of(icon.title));
    for (int e = 0; e < icon.item_count && e < 10; ++e)
        add_list_item(list, text_of(icon.items[static_cast<std::size_t>(e)].text));
    const int chosen = choose_from_list(app, list, icon.last_choice, true);
    // A cancelled list keeps the earlier choice for its next opening.
    if (chosen >= 0) icon.last_choice = static_cast<std::int16_t>(chosen);
    return static_cast<std::int16_t>(chosen);
}

void home_screen(ScreenContext& app) {
    HomeState& h = home(app);
    const ReceiverState empty{};
    // A reference, not a copy: with a receiver, refresh sees values that arrive while the screen
    // is open. Without one, the default state is read instead.
    const ReceiverState& s = app.receiver ? app.receiver->state() : empty;
    // Applies only while no valid icon is stored, so later visits keep the operator's icon.
    if (h.current_icon < 0 || h.current_icon > 5) h.current_icon = first_home_icon(s.radio_type);

    clear_work_area(app);
    draw_title(app, msg(app, message::kHomeTitle));
    for (int i = 0; i < 6; ++i) draw_icon(app, i);
    highlight_icon(app, h.current_icon);
    draw_right(app, 8, std::string(text_of(s.model_family).empty() ? "----" : text_of(s.model_family)));
    draw_right(app, 16, std::string(text_of(s.model_label).empty() ? "----" : text_of(s.model_label)));
    draw_right(app, 32, date_text(s));
    std::string clock, voltage;
    // Draws a text only when it differs from the one last drawn. The date is not among them; it is
    // drawn once per visit.
    auto refresh = [&] {
        const std::string c = local_clock_text(app), v = voltage_text(s);
        if (c != clock) draw_right(app, 40, clock = c);
        if (v != voltage) draw_right(app, 56, voltage = v);
    };
    refresh();

    for (;;) {
        if (h.pending_choice < 0) {
            const KeyCode key = wait_key_timed(app);
            if (key == 0) {
                refresh();
            } else if (key == KeyF2) {
                h.pending_choice = -1;
                push_screen(app, Screen::Position);
                return;
            } else if (key == KeyF4) {
                push_screen(app, Screen::PowerOffConfirm);
                return;
            } else if (key == KeyF1) {
                show_key_help(app);
            } else if (key == KeyUp || key == KeyDown) {
                // Three icons to a row, so adding 3 modulo 6 swaps rows within a column: 1 goes to
                // 4, and 4 back to 1.
                move_highlight(app, (h.current_icon + 3) % 6);
            } else if (key == KeyLeft) {
                // Adding 5 modulo 6 steps back by one without going negative: 0 wraps to 5.
                move_highlight(app, (h.current_icon + 5) % 6);
            } else if (key == KeyRight) {
                move_highlight(app, (h.current_icon + 1) % 6);
            } else if (key == KeyEnter) {
                h.pending_choice = open_icon_menu(app, h.current_icon);
            } else if (key >= '1' && key <= '6') {
                // The highlight moves first, because the next line opens the list of current_icon:
                // key 3 selects icon 2.
                move_highlight(app, key - '1');
                h.pending_choice = open_icon_menu(app, h.current_icon);
            }
        } else {
            h.pending_choice = open_icon_menu(app, h.current_icon);  // back from a screen of its list
        }
        if (h.pending_choice >= 0) {
            const ScreenId next = home_entry_screen(h.current_icon, h.pending_choice);
            // Icons 4 and 5 have no list, and open_icon_menu answers 0 for them at once. Left
            // pending, the choice would push the same screen again on each return to Home.
            if (h.current_icon >= 4) h.pending_choice = -1;
            if (next >= 0) {
                push_screen(app, next);
                return;
            }
        }
    }
}

}  // namespace quendal
