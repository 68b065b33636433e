// The ways out of the program.
#pragma once

namespace quendal {

struct App;

// Exit statuses. A failure that ends the program reports itself as a failure.
constexpr int kExitNormal = 0;
constexpr int kExitFailure = 1;

// Prints the out-of-memory box on the console and ends the process with a failure status
// (after putting the timer interrupt back).
[[noreturn]] void fatal_out_of_memory(App& app);

// Shut-down after the dispatcher: restore the timer interrupt, the handheld's exit calls,
// close the serial port, end the process.
[[noreturn]] void exit_program(App& app, int status);

// Leaving at once (Esc during start-up): the dissolve, then exit_program with status 0.
[[noreturn]] void leave_now(App& app);

}  // namespace quendal
