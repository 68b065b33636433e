// Keys typed on a host terminal, as BIOS key presses: the bytes a terminal in raw-ish mode
// sends (the terminal presenter, the PC utility's single keys).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/keyboard.h"

namespace pc::host {

// A control character or printable byte typed on its own (Enter, Tab, Backspace, Ctrl-C ...).
std::optional<KeyPress> key_from_byte(std::uint8_t byte);

// Turns the bytes a terminal sends into key presses: escape sequences of the cursor, editing
// and function keys (xterm and Linux console forms), and Esc on its own once no sequence
// follows (flush() after a short quiet time).
class EscapeDecoder {
public:
    // Adds the sequences the terminal's description gives for the same keys: the one already
    // current (the display's), else the one TERM names for the terminal on `fd`.
    void seed_from_terminfo(int fd);
    void feed(std::uint8_t byte, std::vector<KeyPress>& out);
    // Nothing more arrived: a lone Esc is the Esc key; a broken sequence is dropped.
    void flush(std::vector<KeyPress>& out);
    bool pending() const { return !seq_.empty(); }

private:
    void finish(std::vector<KeyPress>& out);
    std::string seq_;                                      // from the ESC on
    std::vector<std::pair<std::string, KeyPress>> extra_;  // from terminfo, after the ESC
};

}  // namespace pc::host
