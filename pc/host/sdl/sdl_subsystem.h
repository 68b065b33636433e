// One SDL subsystem held for a presenter's or backend's life. SDL is told to leave the signals
// alone: SIGINT and friends stay with the host's own orderly end.
#pragma once
#include <string>

#include "pc/host/sdl/sdl_api.h"

namespace pc::host {

class SdlSubsystem {
public:
    explicit SdlSubsystem(Uint32 flags) : flags_(flags) {
        if (!load_sdl(error_)) return;
        sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // The window's pixels go straight to the window system: a small picture needs no GPU
        // renderer, its driver threads or its start-up time.
        sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ok_ = sdl().InitSubSystem(flags_) == 0;
        if (!ok_) error_ = sdl().GetError();
    }
    ~SdlSubsystem() {
        if (!ok_) return;
        sdl().QuitSubSystem(flags_);
        if (sdl().WasInit(SDL_INIT_EVERYTHING) == 0) sdl().Quit();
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
