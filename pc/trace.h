// Records every byte on a serial line, both directions, time-stamped (--trace=FILE).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "pc/clock.h"
#include "pc/serial_line.h"

namespace pc {

// Sits between a UART and its line, passing everything through.
// Line format of the file: "<seconds.micros> <TX|RX> <hex> <printable>", and
// "<seconds.micros> DROP <count> ..." where the line or the program threw received bytes
// away, with the reason, and "<seconds.micros> NOTE <text>" for a remark of the program's.
class TracingEndpoint final : public SerialEndpoint, public SerialSink {
public:
    TracingEndpoint(SerialEndpoint& inner, const Clock& clock, std::FILE* out);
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
    void log_drop(std::uint64_t count, std::string_view what);
    SerialEndpoint& inner_;
    const Clock& clock_;
    std::FILE* out_;
    SerialSink* sink_ = nullptr;
};

}  // namespace pc
