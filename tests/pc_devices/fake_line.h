// A serial endpoint that records what a UART does to its line, and lets a test drive the
// line's inputs.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "pc/clock.h"
#include "pc/serial_line.h"

namespace pc::test {

class FakeLine final : public SerialEndpoint {
public:
    // Declare it before the machine whose UART it is plugged into, so it outlives it.
    FakeLine() = default;
    void set_clock(const Clock& clock) { clock_ = &clock; }
    void attach(SerialSink* sink) override { sink_ = sink; }
    void set_format(const LineFormat& format) override { formats.push_back(format); }
    void transmit(std::uint8_t byte) override { sent.emplace_back(clock_ ? clock_->now() : 0, byte); }
    void set_modem_outputs(bool d, bool r) override {
        dtr = d;
        rts = r;
        ++output_changes;
    }
    ModemInputs modem_inputs() const override { return inputs; }
    bool paces_itself() const override { return self_paced; }

    // The far end.
    void send(std::uint8_t byte, bool framing_error = false) {
        if (sink_) sink_->receive_byte(byte, framing_error);
    }
    void set_inputs(ModemInputs in) {
        inputs = in;
        if (sink_) sink_->modem_inputs_changed(in);
    }
    SerialSink* sink() const { return sink_; }

    std::vector<LineFormat> formats;
    std::vector<std::pair<Micros, std::uint8_t>> sent;
    bool dtr = false, rts = false;
    int output_changes = 0;
    bool self_paced = false;  // stands for a host port
    ModemInputs inputs{};

private:
    const Clock* clock_ = nullptr;
    SerialSink* sink_ = nullptr;
};

}  // namespace pc::test
