// The X11 connection of a window, to wait on in poll(). Kept apart: the X11 headers define
// names (KeyPress) that the rest of the host uses.
#include "pc/host/sdl/x11_connection.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "pc/host/sdl/sdl_api.h"

namespace pc::host {

int x11_connection_fd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl().GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

}  // namespace pc::host
