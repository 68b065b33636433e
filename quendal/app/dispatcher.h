// The screen dispatcher: runs the screen on top of the stack until the program quits.
#pragma once
#include <span>

#include "quendal/screens/screen_context.h"

namespace quendal {

struct App;

// The screens the dispatcher runs (PowerOffConfirm and QuitProgram are its own).
std::span<const ScreenEntry> screen_table();

// The entry that runs screen `id`: the caller's stand-in first, then the table's; nullptr
// for a number no screen answers to.
const ScreenEntry* find_screen(const App& app, ScreenId id);

// Runs until QuitProgram is on top or the power-off question has been answered.
void run_dispatcher(App& app);

// The power-off confirmation; true when the dispatcher must stop.
bool power_off_confirm(App& app);

}  // namespace quendal
