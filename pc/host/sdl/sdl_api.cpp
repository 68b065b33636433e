// Loading SDL2 on first use.
#include "pc/host/sdl/sdl_api.h"

#include <dlfcn.h>

namespace pc::host {
namespace {

struct Loaded {
    SdlApi api;
    std::string error;
    bool ok = false;
};

// Resolving stops at the first missing symbol: the error names it, and ok stays false with the
// remaining pointers still null.
Loaded load() {
    Loaded l;
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        l.error = std::string("cannot load SDL2: ") + (why ? why : "not found");
        return l;
    }
    // The library stays loaded for the rest of the run.
#define PC_SDL_RESOLVE(name)                                                       \
    l.api.name = reinterpret_cast<decltype(l.api.name)>(dlsym(lib, "SDL_" #name)); \
    if (!l.api.name) {                                                             \
        l.error = "SDL2 has no SDL_" #name;                                        \
        return l;                                                                  \
    }
    PC_SDL_FUNCTIONS(PC_SDL_RESOLVE)
    PC_SDL_RESOLVE(GetWindowWMInfo)
#undef PC_SDL_RESOLVE
    l.ok = true;
    return l;
}

const Loaded& loaded() {
    // Initialised on the first call and then kept, even with several threads calling at once. A
    // failed load is kept too, so later calls report the same error without trying again.
    static const Loaded l = load();
    return l;
}

}  // namespace

const SdlApi* load_sdl(std::string& error) {
    const Loaded& l = loaded();
    if (!l.ok) {
        error = l.error;
        return nullptr;
    }
    return &l.api;
}

// Doesn't check ok: after a failed load the table holds null pointers, and calling through one
// would crash.
const SdlApi& sdl() { return loaded().api; }

}  // namespace pc::host
