#pragma once
struct SDL_Window;

namespace pc::host {

// The descriptor of the window's X11 connection; -1 when the window is not on X11.
int x11_connection_fd(SDL_Window* window);

}  // namespace pc::host
