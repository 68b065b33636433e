// The BIOS keyboard service: key waiting and read key as (ascii, scan); extended keys come as
// ascii 0 and their scan code. Keys come from a script (--keys=FILE), from the terminal, or
// from a test's back door.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"

namespace pc {

class Machine;
class Video;

struct KeyPress {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Key names shared by scripts and the terminal: Enter, Esc, Backspace, Tab, Up, Down, Left,
// Right, PgUp, PgDn, Home, End, Del, F1 ... F10, or one printable character.
std::optional<KeyPress> key_from_name(std::string_view name);

struct ScriptCommand {
    enum class Kind { Key, Wait, Idle, Snap };
    Kind kind = Kind::Key;
    KeyPress key{};
    Micros wait = 0;        // Wait
    std::string path;       // Snap (without extension)
    int line = 0;           // source line, for messages
};

// Parses a key script: one command a line, '#' starts a comment; `type TEXT` expands into its
// characters. On an error, returns nothing and sets `error` to one line naming the line number.
std::optional<std::vector<ScriptCommand>> parse_key_script(std::string_view text, std::string& error);

// A source of keys other than a script (the terminal). Returns a key if one is waiting.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual std::optional<KeyPress> poll_key() = 0;
};

class Keyboard {
public:
    explicit Keyboard(Machine& machine);

    // INT 16h AH=01h: is a key waiting? An interrupt point. When the script has ended and no
    // other source is attached, the next idle wait for a key ends the run (exit status 3,
    // "key script ended").
    bool key_waiting();
    // INT 16h AH=00h: takes the next key, waiting (with idle()) until there is one.
    KeyPress read_key();

    void set_script(std::vector<ScriptCommand> script);
    void set_source(KeySource* source);      // the terminal; nullptr for none
    void push(KeyPress key);                 // back door: a key as if typed
    bool script_done() const;

    // Called by the machine from idle(), before it runs due events or sleeps: when the program
    // has found no key, this completes a script's `idle`, calls on_waiting_for_key, and ends the
    // run when the script is over. When it makes a key ready it schedules an event at now(), so
    // that idle() returns without moving time on.
    void on_idle();
    // Set by the host: where snaps go and what they record (without one, a snap does nothing).
    std::function<void(const std::string& path)> snap_handler;
    // Called each time the program waits for a key with none pending (screenshots use it).
    std::function<void()> on_waiting_for_key;

private:
    void advance_script();
    void snap(const std::string& path);

    Machine& machine_;
    std::vector<ScriptCommand> script_;
    std::size_t next_ = 0;
    bool has_script_ = false;
    std::optional<Micros> wait_until_;
    bool polled_empty_ = false;   // last key_waiting() found nothing
    std::deque<KeyPress> typed_;
    KeySource* source_ = nullptr;
};

}  // namespace pc
