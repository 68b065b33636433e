// What is the same with and without SDL2, and the stand-ins of a build without it.
#include <cstdlib>

#include "pc/host/window.h"

namespace pc::host {

bool display_server_named() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

#ifndef PC_HOST_SDL
bool window_built() { return false; }

struct Window::Impl {};

std::unique_ptr<Window> Window::open(Machine&, const WindowSettings&, std::string& error) {
    error = "this build has no window (built without SDL2)";
    return nullptr;
}
Window::~Window() = default;
std::optional<KeyPress> Window::poll_key() { return std::nullopt; }
void Window::present() {}
SDL_Window* Window::sdl_window() const { return nullptr; }
int Window::scale() const { return 0; }

std::unique_ptr<SpeakerBackend> open_audio_speaker(Machine&, std::string& error) {
    error = "this build has no audio (built without SDL2)";
    return nullptr;
}
#endif

}  // namespace pc::host
