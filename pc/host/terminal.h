// The terminal: the 240 x 64 surface drawn with Unicode block characters (quadrants, else half
// blocks or braille, else ASCII), redrawn only where cells changed and at most about 30 times
// a second, and keys decoded into BIOS key presses. The terminal is restored on every way out,
// signals included.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "pc/keyboard.h"

namespace pc {
class Machine;
}

namespace pc::host {

class Terminal final : public KeySource {
public:
    // Takes over the terminal (ncursesw). Nothing when stdout is not a terminal; keys are read
    // only when stdin is one too.
    static std::unique_ptr<Terminal> open(Machine& machine, bool draw_surface);
    ~Terminal() override;
    std::optional<KeyPress> poll_key() override;
    void present();   // draws the surface if it changed and the frame interval has passed
    // One line shown under the picture when the terminal has room (program, ports, keys).
    void set_status(std::string text);
private:
    explicit Terminal(Machine& machine, bool draw_surface);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc::host
