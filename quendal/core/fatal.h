// The ways out of the program.
#pragma once

namespace quendal {

struct CoreContext;

// Exit statuses. A failure that ends the program reports itself as a failure.
constexpr int kExitNormal = 0;
constexpr int kExitFailure = 1;

// Prints the out-of-memory box on the console and ends the process with a failure status
// (after putting the timer interrupt back).
[[noreturn]] void fatal_out_of_memory(CoreContext& app);

// Shut-down after the dispatcher: restore the timer interrupt, the handheld's exit calls,
// close the serial port, end the process.
[[noreturn]] void exit_program(CoreContext& app, int status);

// Blanks the display cell by cell in random order.
void screen_dissolve(CoreContext& app);

// Leaving at once (Esc during start-up): the dissolve, then exit_program with status 0.
[[noreturn]] void leave_now(CoreContext& app);

}  // namespace quendal
