// One SDL subsystem held for a presenter's or backend's life. SDL is told to leave the signals
// alone: SIGINT and friends stay with the host's own orderly end.
#pragma once
#include <SDL2/SDL.h>

#include <string>

namespace pc::host {

class SdlSubsystem {
public:
    explicit SdlSubsystem(Uint32 flags) : flags_(flags) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // The window's pixels go straight to the window system: a small picture needs no GPU
        // renderer, its driver threads or its start-up time.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ok_ = SDL_InitSubSystem(flags_) == 0;
        if (!ok_) error_ = SDL_GetError();
    }
    ~SdlSubsystem() {
        if (!ok_) return;
        SDL_QuitSubSystem(flags_);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
    SdlSubsystem(const SdlSubsystem&) = delete;
    SdlSubsystem& operator=(const SdlSubsystem&) = delete;
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
private:
    Uint32 flags_;
    bool ok_ = false;
    std::string error_;
};

}  // namespace pc::host
