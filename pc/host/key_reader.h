// Keys from a terminal in raw-ish mode: the bytes read from its descriptor as they come,
// decoded into key presses; an Esc alone is the Esc key once nothing follows for a moment.
#pragma once
#include <deque>
#include <optional>

#include "pc/host/key_decode.h"
#include "pc/machine.h"

namespace pc::host {

class KeyReader {
public:
    static constexpr Micros kEscQuiet = 25'000;  // an ESC with nothing after it this long is the Esc key

    // Reads `fd` (a terminal, already set up by the caller) while the machine waits; the
    // decoder also knows the sequences the terminal's description gives.
    KeyReader(Machine& machine, int fd);
    ~KeyReader();
    KeyReader(const KeyReader&) = delete;
    KeyReader& operator=(const KeyReader&) = delete;

    // The next key typed, reading what is there without waiting.
    std::optional<KeyPress> next();
    bool reading() const { return reading_; }

private:
    void on_ready(short revents);
    void read_available();
    void take(const std::vector<KeyPress>& keys);
    void stop();
    void arm_flush();

    Machine& machine_;
    int fd_;
    bool reading_ = false;
    EscapeDecoder decoder_;
    std::deque<KeyPress> keys_;
    std::optional<EventId> flush_;
};

}  // namespace pc::host
