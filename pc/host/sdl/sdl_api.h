// SDL2's entry points, taken from the library the first time a window or the host's audio is
// wanted: a run without either never loads SDL2 and the many libraries it brings with it.
#pragma once
#include <SDL2/SDL.h>

#include <string>

struct SDL_SysWMinfo;

namespace pc::host {

// clang-format off
#define PC_SDL_FUNCTIONS(X) \
    X(UpperBlit) X(CloseAudioDevice) X(CreateRGBSurfaceWithFormat) X(CreateWindow) X(DestroyWindow) \
    X(FillRect) X(FreeSurface) X(GetCurrentVideoDriver) X(GetError) X(GetQueuedAudioSize) \
    X(GetWindowSurface) X(InitSubSystem) X(MapRGB) X(OpenAudioDevice) \
    X(PauseAudioDevice) X(PeepEvents) X(PumpEvents) X(QueueAudio) X(Quit) X(QuitSubSystem) \
    X(SetHint) X(SetWindowMinimumSize) X(StartTextInput) X(StopTextInput) X(UpdateWindowSurface) \
    X(UpdateWindowSurfaceRects) X(WasInit)
// clang-format on

struct SdlApi {
#define PC_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    PC_SDL_FUNCTIONS(PC_SDL_POINTER)
#undef PC_SDL_POINTER
    // Declared with the X11 headers, which the rest of the host keeps away from.
    SDL_bool (*GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*) = nullptr;
};

// Loads SDL2 once; nullptr with `error` set when it is not there or lacks an entry point.
const SdlApi* load_sdl(std::string& error);
// The loaded entry points (only after load_sdl() succeeded).
const SdlApi& sdl();

}  // namespace pc::host
