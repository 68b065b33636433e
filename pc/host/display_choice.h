// Where --display puts the display when it leaves the choice to the session: a window when a
// display server answers, else the terminal; and the line for a terminal display that has no
// terminal to draw on.
#pragma once
#include <memory>
#include <string>

#include "pc/host/window.h"

namespace pc::host {

// --display=auto's window: opened when a display server is named (DISPLAY, WAYLAND_DISPLAY)
// and accepts the connection; nothing otherwise, and quietly (a server that refuses makes its
// libraries print on stderr). Nothing in a build without a window.
std::unique_ptr<Window> open_window_if_answering(Machine& machine, const WindowSettings& settings);

// True when standard output can show the terminal presenter. False, with `error` set to one
// line, when it is redirected to a file or a pipe.
bool terminal_can_show(std::string& error);

}  // namespace pc::host
