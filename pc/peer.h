// What stands at the other end of a cable: an event-driven core that the same code runs
// in-process (on a NullModem, virtual or host clock) and as its own command on a tty or pty.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>

#include "pc/scheduler.h"
#include "pc/serial_line.h"

namespace pc {

// How a peer talks back.
class PeerOutput {
public:
    virtual ~PeerOutput() = default;
    // Queued and sent one character at a time at the peer's own speed.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    virtual std::size_t pending() const = 0;                 // queued, not yet sent
    virtual void set_modem_outputs(bool dtr, bool rts) = 0;  // what the peer drives (CTS/DSR at the far end)
    virtual void set_format(const LineFormat& format) = 0;
};

class PeerCore {
public:
    virtual ~PeerCore() = default;
    void attach(PeerOutput& out) {
        out_ = &out;
        on_attached();
    }
    // Times are milliseconds of the clock in use.
    virtual void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) = 0;
    // The far end's DTR and RTS (what the peer sees as its DSR and CTS inputs).
    virtual void on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) = 0;
    // Earliest time the core wants on_wakeup, if any.
    virtual std::optional<std::int64_t> next_wakeup() const = 0;
    virtual void on_wakeup(std::int64_t now_ms) = 0;
    // The peer has sent everything it had queued.
    virtual void on_output_drained(std::int64_t) {}
    // Bytes the core holds back to write as what it has queued drains (the rest of a sentence
    // it hands over a few bytes at a time): the line may count them as on their way.
    virtual std::size_t held_back() const { return 0; }
    // True once the peer has nothing more to do (it left the link): a runner of its own
    // command ends then, after the last queued byte has gone out.
    virtual bool finished() const { return false; }

protected:
    virtual void on_attached() {}
    PeerOutput& out() { return *out_; }
    std::size_t queued() const { return out_ ? out_->pending() : 0; }
    bool attached() const { return out_ != nullptr; }

private:
    PeerOutput* out_ = nullptr;
};

// Runs a PeerCore on one endpoint of a line (usually a NullModem's far end) under a machine's
// scheduler: paces its output, delivers bytes and line changes, and wakes it when it asks.
class InProcessPeer final : public PeerOutput, public SerialSink {
public:
    InProcessPeer(Scheduler& scheduler, const Clock& clock, SerialEndpoint& line, PeerCore& core);
    ~InProcessPeer() override;

    void write(std::span<const std::uint8_t> bytes) override;
    std::size_t pending() const override { return queue_.size(); }
    void set_modem_outputs(bool dtr, bool rts) override;
    void set_format(const LineFormat& format) override;

    void receive_byte(std::uint8_t byte, bool framing_error) override;
    void modem_inputs_changed(ModemInputs inputs) override;

    // Re-reads the core's next_wakeup; call after changing the core from outside.
    void reschedule();

private:
    void send_next();
    void schedule_send();
    Scheduler& scheduler_;
    const Clock& clock_;
    SerialEndpoint& line_;
    PeerCore& core_;
    LineFormat format_{};
    std::deque<std::uint8_t> queue_;
    std::optional<EventId> tx_event_, wake_event_;
    Micros tx_due_ = 0;                      // when the front byte's last bit leaves
    std::optional<Micros> drained_at_;       // while the core is told of a drain: its line time
    std::optional<std::int64_t> last_wake_;  // ms of the last on_wakeup
};

}  // namespace pc
