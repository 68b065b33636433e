// The display in a desktop window (SDL2), and the speaker through the host's audio. Both exist
// only in a build with SDL2; window_built() tells, and without it open() says so.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "pc/keyboard.h"
#include "pc/speaker.h"

struct SDL_Window;

namespace pc {
class Machine;
}

namespace pc::host {

// False in a build without SDL2.
bool window_built();
// A display server to open a window on is named in the environment (X11 or Wayland).
bool display_server_named();

enum class WindowTheme { Lcd, Mono };

struct WindowSettings {
    int scale = 4;  // window pixels per display pixel at the start
    WindowTheme theme = WindowTheme::Lcd;
    std::string title;
};

// The 240 x 64 surface at an integer scale, redrawn only when it changed and at most about 30
// times a second, letterboxed to the largest integer scale on resize; keys as BIOS key presses.
// Closing the window ends the run as the user quitting (status 0); Ctrl-C in it ends it like
// SIGINT (status 130).
class Window final : public KeySource {
public:
    // nullptr with `error` set when no window can be opened.
    static std::unique_ptr<Window> open(Machine& machine, const WindowSettings& settings, std::string& error);
    ~Window() override;
    std::optional<KeyPress> poll_key() override;
    // Takes the window's events and draws the surface if it changed and the frame interval passed.
    void present();
    SDL_Window* sdl_window() const;  // tests read the pixels through it
    int scale() const;               // the scale drawn now
private:
    Window(Machine& machine, const WindowSettings& settings);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The speaker as a square wave on the host's audio output, timed by the machine's clock
// (samples follow the virtual PC's time, played a fixed latency behind it). nullptr with
// `error` set when audio cannot be opened.
std::unique_ptr<SpeakerBackend> open_audio_speaker(Machine& machine, std::string& error);

}  // namespace pc::host
