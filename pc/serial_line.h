// What a UART's pins are wired to: a host tty, an in-process cable, or nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/clock.h"

namespace pc {

struct LineFormat {
    std::uint32_t baud = 9600;
    std::uint8_t data_bits = 8;
    char parity = 'N';  // 'N', 'O', 'E', 'M', 'S'
    std::uint8_t stop_bits = 1;
    friend bool operator==(const LineFormat&, const LineFormat&) = default;
    int bits_per_char() const { return 1 + data_bits + (parity == 'N' ? 0 : 1) + stop_bits; }
    Micros char_time() const { return baud ? bits_per_char() * kMicrosPerSecond / baud : 0; }
};

struct ModemInputs {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
    friend bool operator==(const ModemInputs&, const ModemInputs&) = default;
};

// The receiving side of an endpoint (the UART, or a peer's adapter).
class SerialSink {
public:
    virtual ~SerialSink() = default;
    // One character has fully arrived.
    virtual void receive_byte(std::uint8_t byte, bool framing_error) = 0;
    virtual void modem_inputs_changed(ModemInputs inputs) = 0;
    // True while the last byte received has not been read (a line that can hold bytes back
    // waits for the read rather than overwrite it).
    virtual bool holds_unread() const { return false; }
    // The line had to throw `count` received bytes away (its queue was full).
    virtual void line_dropped(std::uint64_t /*count*/) {}
};

// One end of a serial line.
class SerialEndpoint {
public:
    virtual ~SerialEndpoint() = default;
    virtual void attach(SerialSink* sink) = 0;  // nullptr detaches
    virtual void set_format(const LineFormat& format) = 0;
    // The character's last bit has left this end now (the sender paces itself); on a line
    // that paces itself, the character is starting now.
    virtual void transmit(std::uint8_t byte) = 0;
    // True for a line that carries characters at its own speed (a host port, whose kernel
    // and wire pace what they are given): the UART may hand each one over as it starts and
    // run a transmit FIFO's worth ahead of the wire.
    virtual bool paces_itself() const { return false; }
    virtual void set_modem_outputs(bool dtr, bool rts) = 0;
    virtual ModemInputs modem_inputs() const = 0;
    // For the next wait only: the program needs nothing from this line until `count` more
    // bytes have come in (Machine::await_input), so a line that reads a host device may let
    // them gather there and wake the host once, when they are all in.
    virtual void expect_input(std::size_t /*count*/) {}
    // The sink's received byte has just been read: a byte held back may follow.
    virtual void receiver_emptied() {}
    // Throws away received bytes the line still holds for its sink (stale input).
    virtual void discard_input() {}
    // The program has ended: everything transmitted so far goes out, and where the line is a
    // real port this waits (bounded) until it has left.
    virtual void finish() {}
    // The program threw away `count` bytes it had received, for the reason `what` (one line):
    // for a record of the line, such as a trace; the line itself is unchanged.
    virtual void note_dropped(std::uint64_t /*count*/, std::string_view /*what*/) {}
    // What the line is to the operator (a host device path), for messages; empty when there
    // is nothing more to tell than the COM port.
    virtual std::string name() const { return {}; }
    // A remark of the program's about what the line carries (why a frame failed, say): a
    // trace writes it among the bytes; every other line ignores it.
    virtual void note(std::string_view /*text*/) {}
};

}  // namespace pc
