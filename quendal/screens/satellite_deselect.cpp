// The deselection grid.
#include "quendal/screens/satellite_deselect.h"

#include <cstdio>

#include "quendal/core/message_numbers.h"
#include "quendal/core/receiver_commands.h"
#include "quendal/receiver/commands.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/key_readers.h"
#include "quendal/ui/message_box.h"

namespace quendal {

namespace {

void draw_mark(ScreenContext& app, int k) {
    // The frame lies outside the two digits and clear of its neighbours: for cell 9 it runs from x
    // 38 to 56 and y 22 to 33, while the frame of the cell below starts at y 34.
    app.machine.video().rectangle(grid_x(k) - 2, grid_y(k) - 2, grid_x(k) + 16, grid_y(k) + 9, false);
}

// The mark's outline back to background, edge by edge (the number inside stays).
void erase_mark(ScreenContext& app, int k) {
    const int x1 = grid_x(k) - 2, y1 = grid_y(k) - 2, x2 = grid_x(k) + 16, y2 = grid_y(k) + 9;
    // Sizes are one less than the pixels covered, as in draw_value_right, so 0 gives an edge one
    // pixel thick. Clearing the whole box instead would wipe the number and the cursor.
    clear_area(app, x1, y1, x2 - x1, 0);
    clear_area(app, x1, y2, x2 - x1, 0);
    clear_area(app, x1, y1, 0, y2 - y1);
    clear_area(app, x2, y1, 0, y2 - y1);
}

// Inverting the same cell twice restores it, so each call that shows the cursor needs one that
// removes it before the cursor moves.
void invert_cursor(ScreenContext& app, int k) { invert_cells(app, grid_x(k), grid_y(k), 2); }

// The receiver's list: query with its output paused, framed by the wait notice.
bool read_deselection(ScreenContext& app) {
    open_wait_notice(app, msg(app, message::kWait));
    send_command(app, cmd::kOutoff);
    // Without a receiver the code is kNotSent, so the read counts as failed and the screen closes
    // before it uses the receiver's list.
    const int code = app.receiver ? app.receiver->exchange(cmd::kSvdsel, "SVDSEL") : int{kNotSent};
    // Sent whatever the query gave, so a failed query does not leave the outputs paused.
    send_command(app, cmd::kOuton);
    close_wait_notice(app);
    return code == 0;
}

}  // namespace

// Steps back are written as steps forward around the 32 cells, so the remainder never sees a
// negative number. Up adds 24, which is 8 back: cell 3 goes to 27, and Down from 27 gives 67 % 32
// = 3. Left from 8 gives 7, the end of the row above, and Right from 31 gives 0.
int grid_move(int k, KeyCode key) {
    switch (key) {
    case KeyUp: return (k + 24) % kGridCells;
    case KeyDown: return (k + 40) % kGridCells;
    case KeyLeft: return (k + 31) % kGridCells;
    case KeyRight: return (k + 1) % kGridCells;
    default: return k;
    }
}

// Cells count from 0 and satellites from 1: marks on cells 0 and 4 add ",1,5". With no marks the
// bare set command is returned.
std::string svdsel_command(const std::array<bool, kGridCells>& marked) {
    std::string text = cmd::kSvdselSet;
    for (int k = 0; k < kGridCells; ++k)
        if (marked[static_cast<std::size_t>(k)]) text += "," + std::to_string(k + 1);
    return text;
}

void deselection_screen(ScreenContext& app) {
    clear_work_area(app);
    draw_title(app, msg(app, message::kDeselectTitle));
    for (int k = 0; k < kGridCells; ++k) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", k + 1);
        draw_text(app, grid_x(k), grid_y(k), number);
    }
    int cursor = 0;
    invert_cursor(app, cursor);

    // Editing starts only once the receiver's list has been read; an empty grid would misstate
    // what is deselected now.
    if (!read_deselection(app)) {
        show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
        pop_screen(app);
        return;
    }

    std::array<bool, kGridCells> marked{};
    // Has to equal the number of true entries in marked, because the limit below is tested against
    // it; each change of a mark must change it too.
    int count = 0;
    for (const std::int16_t satellite : app.receiver->state().svdsel_list) {
        // Numbers outside 1 to 32 have no cell, and would index outside marked.
        if (satellite < 1 || satellite > kGridCells) continue;
        const int k = satellite - 1;
        if (marked[static_cast<std::size_t>(k)]) continue;  // listed twice: one mark
        marked[static_cast<std::size_t>(k)] = true;
        draw_mark(app, k);
        ++count;
    }

    for (;;) {
        const KeyCode key = wait_key(app);
        if (key == KeyUp || key == KeyDown || key == KeyLeft || key == KeyRight) {
            // Off at the old cell, then on at the new one; with either call missing, an inverted
            // cell would be left behind.
            invert_cursor(app, cursor);
            cursor = grid_move(cursor, key);
            invert_cursor(app, cursor);
        } else if (key == KeyDel) {
            bool& mark = marked[static_cast<std::size_t>(cursor)];
            if (mark) {
                mark = false;
                erase_mark(app, cursor);
                --count;
            } else if (count < kMaxDeselected) {
                // Reached with at most seven marks, so the eighth is still accepted; a ninth gets
                // the warning and changes nothing.
                mark = true;
                draw_mark(app, cursor);
                ++count;
            } else {
                show_notice(app, kNoticeWarning, msg(app, message::kTooManyDeselected));
            }
        } else if (key == KeyEnter) {
            // The whole set is sent, not just the changes, and the screen stays open with its
            // marks. Changes made after the last Enter are lost on leaving, since marked is local.
            const std::string command = svdsel_command(marked);
            open_wait_notice(app, msg(app, message::kWait));
            const int code = send_command(app, command);
            close_wait_notice(app);
            if (code != 0) show_notice(app, kNoticeWarning, msg(app, message::kCommandFailed));
        } else if (is_common_key(key)) {
            if (handle_common_key(app, key) != 0) break;
        }
    }
}

}  // namespace quendal
