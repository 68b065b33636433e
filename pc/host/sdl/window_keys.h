// Keys of a desktop window as BIOS key presses: the named keys from key-down events, the
// printable ones (digits, letters, signs) from text input, so the keyboard layout counts.
#pragma once
#include <SDL2/SDL.h>

#include <optional>
#include <string_view>

#include "pc/keyboard.h"

namespace pc::host {

// A key-down that is a named key (F1-F10, arrows, PgUp/PgDn, Home/End, Esc, Enter, Del,
// Backspace, Tab); nothing for the others, which arrive as text.
std::optional<KeyPress> key_from_sdl(SDL_Keycode key);

// The ASCII characters of a text-input event, each as its key press; others are dropped.
template <class Out>
void keys_from_text(std::string_view utf8, Out out) {
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F) continue;  // non-ASCII bytes are not keys of the keypad
        if (auto k = key_from_name(std::string_view(&c, 1))) out(*k);
    }
}

}  // namespace pc::host
