/*
 * Turns an SDL key code into a key press by way of a name table, leaving the press itself to
 * key_from_name().
 */
#include "pc/host/sdl/window_keys.h"

namespace pc::host {
namespace {

struct NamedSdlKey {
    SDL_Keycode key;
    const char* name;
};
constexpr NamedSdlKey kKeys[] = {
    {SDLK_F1, "F1"},
    {SDLK_F2, "F2"},
    {SDLK_F3, "F3"},
    {SDLK_F4, "F4"},
    {SDLK_F5, "F5"},
    {SDLK_F6, "F6"},
    {SDLK_F7, "F7"},
    {SDLK_F8, "F8"},
    {SDLK_F9, "F9"},
    {SDLK_F10, "F10"},
    {SDLK_UP, "Up"},
    {SDLK_DOWN, "Down"},
    {SDLK_LEFT, "Left"},
    {SDLK_RIGHT, "Right"},
    {SDLK_PAGEUP, "PgUp"},
    {SDLK_PAGEDOWN, "PgDn"},
    {SDLK_HOME, "Home"},
    {SDLK_END, "End"},
    {SDLK_ESCAPE, "Esc"},
    {SDLK_RETURN, "Enter"},
    {SDLK_KP_ENTER, "Enter"},
    {SDLK_DELETE, "Del"},
    {SDLK_BACKSPACE, "Backspace"},
    {SDLK_TAB, "Tab"},
};

}  // namespace

// A linear search where the first match wins. Return and keypad Enter share one name, so callers
// can't tell them apart.
std::optional<KeyPress> key_from_sdl(SDL_Keycode key) {
    for (const NamedSdlKey& k : kKeys)
        if (k.key == key) return key_from_name(k.name);
    return std::nullopt;
}

}  // namespace pc::host
