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

// Key names shared by scripts and the terminal: Enter, Esc, Backspace, Tab, Space, Up, Down,
// Left, Right, PgUp, PgDn, Home, End, Del, F1 ... F10 (any letter case; also Escape, Return,
// Delete, PageUp, PageDown), or one printable character.
std::optional<KeyPress> key_from_name(std::string_view name);
// Those names, for messages.
std::string key_names();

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
    // other source is attached, the next idle wait for a key in a key wait (below) ends the
    // run (exit status 3, "key script ended").
    bool key_waiting();
    // INT 16h AH=00h: takes the next key, waiting (with idle()) until there is one; a key wait.
    KeyPress read_key();

    // While one lives, the program waits for the operator (a key reader's loop of
    // key_waiting() and idle()). Only such a wait meets a script's `idle` or ends the run when
    // the script is over; a program that merely looks for a key between steps of its own
    // work (start-up looking for Esc) passes neither. Nests.
    class KeyWait {
    public:
        explicit KeyWait(Keyboard& keyboard) : keyboard_(keyboard) { ++keyboard_.key_waits_; }
        ~KeyWait() { --keyboard_.key_waits_; }
        KeyWait(const KeyWait&) = delete;
        KeyWait& operator=(const KeyWait&) = delete;
    private:
        Keyboard& keyboard_;
    };
    bool in_key_wait() const { return key_waits_ > 0; }

    void set_script(std::vector<ScriptCommand> script);
    void set_source(KeySource* source);      // the terminal; nullptr for none
    void push(KeyPress key);                 // back door: a key as if typed
    bool script_done() const;

    // Called by the machine from idle(), before it runs due events or sleeps: when the program
    // has found no key, this calls on_waiting_for_key; in a key wait it also completes a
    // script's `idle` and ends the run when the script is over. When it makes a key ready it
    // schedules an event at now(), so that idle() returns without moving time on.
    void on_idle();
    // Set by the host: where snaps go and what they record (without one, a snap does nothing).
    std::function<void(const std::string& path)> snap_handler;
    // Called each time the program idles after finding no key, in a key wait or not
    // (in_key_wait() tells them apart; screenshots take only key waits).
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
    int key_waits_ = 0;           // live KeyWait scopes
    std::deque<KeyPress> typed_;
    KeySource* source_ = nullptr;
};

}  // namespace pc
