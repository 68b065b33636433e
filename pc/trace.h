// Records what passes on a serial line, both directions, time-stamped (--trace=FILE and
// --trace-bytes=FILE).
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/serial_line.h"

namespace pc {

// How a trace shows the bytes of its line.
enum class TraceForm {
    kBytes,      // one byte a line: "<time> <TX|RX> <hex> <printable>[ framing-error]"
    kSentences,  // one line per text line: "<time> <PORT> <TX|RX> <escaped text>"
    kFrames,     // one line per frame or control byte: "<time> <PORT> <TX|RX> FRAME len=..."
};

// The first line of a readable trace: "# quendal-suite trace 1: <program> <arguments>".
std::string trace_header(std::string_view program, const std::vector<std::string>& arguments);

// `bytes` as a trace shows text: \r \n \t \\ and \xHH for any other byte below 0x20, 0x7F or
// above; everything else as itself.
std::string escape_trace_text(std::string_view bytes);
// Upper-case hex pairs, `separator` between them.
std::string hex_bytes(std::span<const std::uint8_t> bytes, std::string_view separator);

// Sits between a UART and its line, passing everything through.
// The readable forms also write, each on a line of its own:
//   "DROP <count> <reason>"  received bytes the line or the program threw away;
//   "NOTE <text>"            a remark of the program's;
//   "SPEED <baud> 8N1"       the line's format changed;
//   "MODEM DTR=1 RTS=1"      the modem outputs changed ("MODEM CTS=1 DSR=1 DCD=0 RI=0": inputs);
//   "OVERRUN <count>"        received bytes lost because the UART had not been read.
// The byte form writes DROP and NOTE lines only, without the port.
class TracingEndpoint final : public SerialEndpoint, public SerialSink {
public:
    // `port` names the line in the readable forms ("COM2", "LINE").
    TracingEndpoint(SerialEndpoint& inner, const Clock& clock, std::FILE* out, TraceForm form = TraceForm::kBytes,
                    std::string port = "LINE");
    ~TracingEndpoint() override;
    TracingEndpoint(const TracingEndpoint&) = delete;
    TracingEndpoint& operator=(const TracingEndpoint&) = delete;

    void attach(SerialSink* sink) override;
    void set_format(const LineFormat& format) override;
    void transmit(std::uint8_t byte) override;
    bool paces_itself() const override { return inner_.paces_itself(); }
    void set_modem_outputs(bool dtr, bool rts) override;
    ModemInputs modem_inputs() const override;
    void receive_byte(std::uint8_t byte, bool framing_error) override;
    void modem_inputs_changed(ModemInputs inputs) override;
    bool holds_unread() const override;
    void line_dropped(std::uint64_t count) override;
    void expect_input(std::size_t count) override;
    void receiver_emptied() override;
    void discard_input() override;
    void finish() override;
    void note_dropped(std::uint64_t count, std::string_view what) override;
    std::string name() const override { return inner_.name(); }
    void note(std::string_view text) override;

private:
    // What one direction has shown so far of a line or a frame not yet written.
    struct Pending {
        const char* dir;                   // "TX" or "RX"
        std::vector<std::uint8_t> bytes;   // raw, in order
        std::vector<bool> framing_errors;  // one per byte
        Micros last = 0;                   // time of the last byte
    };
    void take(Pending& d, std::uint8_t byte, bool framing_error) const;
    void write_pending(Pending& d) const;
    void remark(const std::string& text) const;
    void note_dropped_line(std::uint64_t count, std::string_view what) const;
    void settle(Micros now) const;  // writes what has been quiet long enough
    void settle(Micros now, Micros quiet) const;
    void write_all_pending() const;
    void line_event(const std::string& text) const;
    void note_inputs(const ModemInputs& in) const;
    void write_event(Micros at, const std::string& text) const;
    void write_overruns() const;

    SerialEndpoint& inner_;
    const Clock& clock_;
    std::FILE* out_;
    TraceForm form_;
    std::string port_;
    SerialSink* sink_ = nullptr;
    // The trace's own bookkeeping: written from modem_inputs() too, which the UART reads.
    mutable Pending tx_{"TX", {}, {}, 0};
    mutable Pending rx_{"RX", {}, {}, 0};
    std::optional<LineFormat> format_;
    std::optional<std::pair<bool, bool>> outputs_;
    mutable std::optional<ModemInputs> inputs_;
    mutable std::uint64_t overruns_ = 0;
};

}  // namespace pc
