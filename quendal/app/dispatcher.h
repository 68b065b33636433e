// The screen dispatcher: runs the screen on top of the stack until the program quits.
#pragma once
#include <span>

#include "quendal/core/screen_stack.h"

namespace quendal {

struct App;

// A screen draws itself, runs its key loop, changes the stack and returns.
using ScreenFunction = void (*)(App&);

struct ScreenEntry {
    ScreenId id;
    ScreenFunction run;
};

// The screens the dispatcher runs (PowerOffConfirm and QuitProgram are its own).
std::span<const ScreenEntry> screen_table();

// Runs until QuitProgram is on top or the power-off question has been answered.
void run_dispatcher(App& app);

// The power-off confirmation; true when the dispatcher must stop.
bool power_off_confirm(App& app);

}  // namespace quendal
