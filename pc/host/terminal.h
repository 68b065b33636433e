// The terminal: the 240 x 64 surface drawn in the largest presentation that fits (pixel
// blocks, braille or ASCII, else the text modes; see cell_art.h), redrawn only where cells
// changed and at most about 30 times a second, once per resize, and keys decoded into BIOS
// key presses. Driven from the terminal's terminfo description; a terminal that reads slowly
// or not at all holds up only the picture. The terminal is restored on every way out,
// signals included.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/host/cell_art.h"
#include "pc/keyboard.h"

namespace pc {
class Machine;
}

namespace pc::host {

class Terminal final : public KeySource {
public:
    // Takes over the terminal (alternate screen, keys one at a time). Nothing when stdout is not a terminal; keys are read
    // only when stdin is one too. A TERM with no terminal description here is drawn as a
    // VT100; nothing, with `error` set to one line (what is wrong, what to do), when the
    // terminal cannot be driven at all.
    // `mode` forces a presentation; nothing chooses the largest that fits, anew on each resize.
    static std::unique_ptr<Terminal> open(Machine& machine, bool draw_surface, std::optional<CellMode> mode,
                                          std::string& error);
    ~Terminal() override;
    std::optional<KeyPress> poll_key() override;
    void present();  // draws the surface if it changed and the frame interval has passed
    // One line shown under the picture when the terminal has room (program, ports, keys).
    void set_status(std::string text);
    // What the program prints on its console while the display is up: its latest line is
    // shown under the status line.
    void show_console(std::string_view text);
    // The presentation in use; nothing while the terminal is too small for any.
    std::optional<CellMode> mode() const;

private:
    Terminal(Machine& machine, bool draw_surface, std::optional<CellMode> mode, std::string& error);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc::host
