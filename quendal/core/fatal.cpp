// The ways out of the program.
#include "quendal/core/fatal.h"

#include <array>
#include <random>

#include "pc/run.h"
#include "quendal/core/context.h"
#include "quendal/core/handheld.h"
#include "quendal/core/receiver_commands.h"

namespace quendal {

void screen_dissolve(CoreContext& app) {
    constexpr int kCells = 240;
    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(app.machine.dos().local_seconds()));
    std::array<bool, kCells> done{};
    const pc::Image blank = pc::Image::make(8, 8);
    for (;;) {
        // r is 0 to 238, so cell 239 is reached only by the search below stepping on from a cell
        // already blanked.
        const int r = static_cast<int>(random() % 239);
        int cell = r;
        int looked = 0;
        // Steps to the next cell not yet blanked, wrapping from 239 to 0. Each outer pass
        // therefore blanks one new cell, and the loop ends after 240 of them.
        while (done[static_cast<std::size_t>(cell)] && looked < kCells) {
            cell = (cell + 1) % kCells;
            ++looked;
        }
        // The count reaches 240 only when every cell was found done.
        if (looked == kCells) return;
        // Cells lie 30 to a row in 8 rows of 8 by 8 pixels: cell 239 goes to x 232, y 56.
        app.machine.video().put_image((cell % 30) * 8, (cell / 30) * 8, blank, pc::PutAction::Overwrite);
        done[static_cast<std::size_t>(cell)] = true;
    }
}

void fatal_out_of_memory(CoreContext& app) {
    pc::Console& console = app.machine.console();
    console.write("\a\n---------------------");
    console.write("\a\n|    FATAL ERROR!   |");
    console.write("\a\n| NOT ENOUGH MEMORY |");
    console.write("\a\n---------------------");
    restore_tick_handler(app);
    pc::terminate_process(kExitFailure);
}

// The link is closed after the handheld's exit calls, and all three steps must come before
// terminate_process, which does not return.
void exit_program(CoreContext& app, int status) {
    restore_tick_handler(app);
    handheld_exit(app);
    close_receiver_link(app);
    pc::terminate_process(status);
}

void leave_now(CoreContext& app) {
    screen_dissolve(app);
    exit_program(app, kExitNormal);
}

}  // namespace quendal
