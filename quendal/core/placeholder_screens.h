// Stand-ins for the start-up sequence and the home screen until the real ones are built.
#pragma once

namespace quendal {

struct App;

// Start-up: shows its title and hands over to the home screen.
void placeholder_startup_screen(App& app);
// Home: its title; F4 asks to power off, Esc leaves.
void placeholder_home_screen(App& app);

}  // namespace quendal
