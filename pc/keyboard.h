// The BIOS keyboard service: key waiting and read key as (ascii, scan); extended keys come as
// ascii 0 and their scan code. Keys come from sources read in the order they were attached
// (a key script, then the terminal), or from a test's back door.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A source of keys: a key script, the terminal, a window. Returns a key if one is waiting.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual std::optional<KeyPress> poll_key() = 0;
    // Told each time the program idles after finding no key while this source is the one the
    // keyboard reads (or the last one, when all are exhausted); `in_key_wait` says whether
    // the program waits for the operator (Keyboard::KeyWait).
    virtual void on_idle(bool /*in_key_wait*/) {}
    // True when this source will give no more keys, so the keyboard reads the next one.
    virtual bool exhausted() const { return false; }
};

class Keyboard {
public:
    explicit Keyboard(Machine& machine);

    // INT 16h AH=01h: is a key waiting? An interrupt point. Reads the first source that is not
    // exhausted; once one is, the next is read.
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

    // Sources are read in the order attached; the caller keeps each alive while attached.
    void attach(KeySource& source);
    void detach(KeySource& source);
    void push(KeyPress key);  // back door: a key as if typed

    // Called by the machine from idle(), before it runs due events or sleeps: when the program
    // has found no key, this calls on_waiting_for_key and then, unless that typed a key, tells
    // the source being read (or the last, when all are exhausted) with KeySource::on_idle.
    void on_idle();
    // Called each time the program idles after finding no key, in a key wait or not
    // (in_key_wait() tells them apart; screenshots take only key waits).
    std::function<void()> on_waiting_for_key;

private:
    KeySource* current_source() const;

    Machine& machine_;
    std::vector<KeySource*> sources_;
    bool polled_empty_ = false;  // last key_waiting() found nothing
    int key_waits_ = 0;          // live KeyWait scopes
    std::deque<KeyPress> typed_;
};

}  // namespace pc
