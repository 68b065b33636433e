// The key-help box.
#include "quendal/ui/key_help.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "quendal/core/message_numbers.h"
#include "quendal/ui/box_text.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/keycodes.h"
#include "quendal/ui/ui_context.h"

namespace quendal {

namespace {

// Also sets the height of the box: a longer legend is split into pages instead of making the box
// taller.
constexpr int kLinesPerPage = 6;

// The names are only printed; the keys themselves are handled elsewhere. Entries appear in this
// order, and with seven of them this is the one legend that needs a second page.
constexpr std::array<KeyLegend, 7> kHomeLegend{
    {{"1", 46}, {"2", 34}, {"3", 38}, {"4", 37}, {"5", 44}, {"6", 43}, {"F4", 3}}};
constexpr std::array<KeyLegend, 5> kDateTimeLegend{{{"O", 4}, {"T", 5}, {"D", 6}, {"Esc", 2}, {"F4", 3}}};
constexpr std::array<KeyLegend, 4> kChannelBarsLegend{{{"Esc", 2}, {"F4", 3}, {"N", 8}, {"P", 9}}};
constexpr std::array<KeyLegend, 4> kDeselectLegend{{{"Del", 10}, {"Yes", 11}, {"Esc", 2}, {"F4", 3}}};
constexpr std::array<KeyLegend, 3> kConfirmLegend{{{"Yes", 12}, {"Esc", 2}, {"F4", 3}}};
constexpr std::array<KeyLegend, 2> kBackLegend{{{"Esc", 2}, {"F4", 3}}};

// The span does not own its entries. It refers to the arrays above, which therefore have to
// outlive the table.
struct ScreenLegend {
    ScreenId screen;
    std::span<const KeyLegend> legend;
};

constexpr std::array<ScreenLegend, 11> kLegends{{
    {Screen::Home, kHomeLegend},
    {Screen::DateTime, kDateTimeLegend},
    {Screen::ChannelBars, kChannelBarsLegend},
    {Screen::SatelliteDeselect, kDeselectLegend},
    {Screen::FixMode, kConfirmLegend},
    {Screen::ReferencePosition, kConfirmLegend},
    {Screen::Differential, kBackLegend},
    {Screen::SatelliteList, kBackLegend},
    {Screen::About, kBackLegend},
    {Screen::Position, kBackLegend},
    {Screen::StationPosition, kBackLegend},
}};

// Names are padded on the left to four characters, so the texts line up: "F4" gets two spaces
// before it. A line is cut at 63 characters.
std::string legend_line(const char* key_name, const char* text) {
    char line[64];
    std::snprintf(line, sizeof line, "%4s %s", key_name, text);
    return line;
}

void draw_page(UiContext& app, const std::vector<std::string>& lines, int page, int pages, int w, int x1, int x2,
               int y2) {
    // Clearing starts below the title row, so the title stays while a shorter second page leaves
    // no old lines behind.
    clear_area(app, x1 + 1, 8, x2 - x1 - 1, y2 - 9);
    // Pages count from 1. With 7 lines, page 2 covers only index 6, which is drawn on the first
    // row under the title.
    const int first = kLinesPerPage * (page - 1);
    const int last = std::min(static_cast<int>(lines.size()), kLinesPerPage * page);
    for (int i = first; i < last; ++i)
        draw_text(app, 120 - 4 * w, 8 * (i - first + 1), lines[static_cast<std::size_t>(i)].c_str());
    if (pages > 1) {
        char indicator[16];
        std::snprintf(indicator, sizeof indicator, "%d/%d", page, pages);
        const int title_length = static_cast<int>(std::string_view(msg(app, message::kKeyHelpTitle)).size());
        // Row 0 is not cleared between pages, but "1/2" and "2/2" are equally long, so one covers
        // the other.
        draw_text(app, 8 * (title_length / 2 + 17), 0, indicator);
    }
}

}  // namespace

std::span<const KeyLegend> key_legend(ScreenId screen) {
    for (const ScreenLegend& entry : kLegends)
        if (entry.screen == screen) return entry.legend;
    return {};
}

std::vector<std::string> key_help_lines(UiContext& app, ScreenId screen) {
    std::vector<std::string> lines;
    const std::span<const KeyLegend> legend = key_legend(screen);
    // Guarantees at least one line, so the box is never empty.
    if (legend.empty()) lines.push_back(legend_line("?", "?"));
    for (const KeyLegend& k : legend) lines.push_back(legend_line(k.key_name, msg(app, k.message)));
    return lines;
}

void show_key_help(UiContext& app) {
    // Read before the pseudo screen is set up, so that the legend is that of the screen beneath.
    const ScreenId below = top_screen(app);
    PseudoScreen shown(app, Screen::KeyHelpShown);
    const std::vector<std::string> lines = key_help_lines(app, below);
    const char* title = msg(app, message::kKeyHelpTitle);
    const int title_length = static_cast<int>(std::string_view(title).size());
    int w = title_length;
    for (const std::string& line : lines) w = std::max(w, static_cast<int>(line.size()));
    const int count = static_cast<int>(lines.size());
    // The text is w characters wide around x = 120. For w = 20 it spans 40 to 200 and the box 38
    // to 202, two pixels wider on either side.
    const int x1 = 118 - 4 * w;
    const int x2 = 122 + 4 * w;
    const int y2 = 8 * (std::min(count, kLinesPerPage) + 1);
    open_box(app, x1, 0, x2, y2, 4);
    draw_text(app, box_title_x(title_length), 0, title);
    // 6 lines give one page and 7 give two; the count holds for up to twelve lines.
    const int pages = count / 7 + 1;
    int page = 1;
    draw_page(app, lines, page, pages, w, x1, x2, y2);
    for (;;) {
        const KeyCode key = wait_key(app);
        // The paging keys never close the box, even when there is just one page.
        if (key == KeyPgUp || key == KeyPgDn) {
            if (pages == 2) {
                page = page == 1 ? 2 : 1;
                draw_page(app, lines, page, pages, w, x1, x2, y2);
            }
            continue;
        }
        // Handed to the next key reader, which takes a pending key before looking at the keyboard,
        // so F4 works straight from the box. Esc is used up here and does not also leave the
        // screen beneath.
        if (key != KeyEsc) app.ui.pending_key = key;
        break;
    }
    close_box(app);
}

}  // namespace quendal
