// A machine on the virtual clock with COM2 wired by a null modem to a scripted far end (or
// the simulated receiver), and the receiver link of one run.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "quendal/receiver/receiver.h"

namespace qtest {

// The far end: sends what the test gives it, collects the lines it receives, and may answer
// each line through `responder`.
class ScriptPeer final : public pc::PeerCore {
public:
    std::vector<std::string> lines;                            // received, without CR LF
    std::function<std::string(const std::string&)> responder;  // what to send back for a line
    bool dtr = false, rts = false;                             // the far end's DTR and RTS

    void send(const std::string& bytes) {
        out().write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    void set_cts(bool on) { out().set_modem_outputs(true, on); }

    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t) override {
        for (std::uint8_t b : bytes) {
            if (b == '\n') continue;
            if (b != '\r') {
                partial_.push_back(static_cast<char>(b));
                continue;
            }
            lines.push_back(partial_);
            partial_.clear();
            if (responder) {
                const std::string reply = responder(lines.back());
                if (!reply.empty()) send(reply);
            }
        }
    }
    void on_modem_lines(bool d, bool r, std::int64_t) override { dtr = d, rts = r; }
    std::optional<std::int64_t> next_wakeup() const override { return std::nullopt; }
    void on_wakeup(std::int64_t) override {}

protected:
    void on_attached() override {
        out().set_format(pc::LineFormat{});
        out().set_modem_outputs(true, true);
    }

private:
    std::string partial_;
};

struct Link {
    explicit Link(pc::PeerCore* core = nullptr, int com_index = 1) {
        machine.set_time_limit(pc::Micros{3600} * pc::kMicrosPerSecond);
        modem = &machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        if (!core) core = script = &machine.adopt(std::make_unique<ScriptPeer>());
        uart = &machine.install_uart(com_index, &modem->a());
        peer = &machine.adopt(
            std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), modem->b(), *core));
        rx = std::make_unique<quendal::Receiver>(machine, com_index == 0 ? 0 : 1);
    }
    void open() {
        rx->link().link_install();
        rx->link().speed_select = 0;
        rx->link().link_set_line();
    }
    // Lets virtual time pass, the program idling.
    void run_ms(std::int32_t ms) {
        const std::int32_t end = machine.elapsed_ms() + ms;
        while (machine.elapsed_ms() < end) machine.idle();
    }
    // Sends bytes from the far end and waits until they are in the ring.
    void feed(const std::string& bytes) {
        script->send(bytes);
        run_ms(static_cast<std::int32_t>(bytes.size() * 105 / 100 + 5));
    }

    pc::Machine machine;
    pc::NullModem* modem = nullptr;
    ScriptPeer* script = nullptr;
    pc::Uart* uart = nullptr;
    pc::InProcessPeer* peer = nullptr;
    std::unique_ptr<quendal::Receiver> rx;
};

}  // namespace qtest
