// A peer core run in-process on one end of a line.
#include "pc/peer.h"

#include <algorithm>

namespace pc {

InProcessPeer::InProcessPeer(Scheduler& scheduler, const Clock& clock, SerialEndpoint& line, PeerCore& core)
    : scheduler_(scheduler), clock_(clock), line_(line), core_(core) {
    line_.set_format(format_);
    line_.attach(this);
    core_.attach(*this);
    reschedule();
}

InProcessPeer::~InProcessPeer() {
    if (tx_event_) scheduler_.cancel(*tx_event_);
    if (wake_event_) scheduler_.cancel(*wake_event_);
    line_.attach(nullptr);
}

void InProcessPeer::write(std::span<const std::uint8_t> bytes) {
    queue_.insert(queue_.end(), bytes.begin(), bytes.end());
    if (!tx_event_ && !queue_.empty()) {
        // Written as the line drained (maybe run late, with others): it follows on the line.
        tx_due_ = drained_at_.value_or(clock_.now()) + format_.char_time();
        schedule_send();
    }
}

// Bytes go out on the line's timeline, one character time apart. Each may be sent late, until
// the last one queued is due: a program that has promised its next look (Machine::wake_by)
// then takes a whole burst on one wake-up of the host, as it would from a host port.
void InProcessPeer::schedule_send() {
    const Micros may_wait = static_cast<Micros>(queue_.size() - 1 + core_.held_back()) * format_.char_time();
    tx_event_ = scheduler_.schedule_at(
        tx_due_, [this] { send_next(); }, may_wait);
}

// The front byte's last bit leaves now; the next one starts at once.
void InProcessPeer::send_next() {
    tx_event_.reset();
    if (queue_.empty()) return;
    std::uint8_t byte = queue_.front();
    queue_.pop_front();
    line_.transmit(byte);
    if (!queue_.empty()) {
        tx_due_ += format_.char_time();
        schedule_send();
        return;
    }
    drained_at_ = tx_due_;
    struct Done {
        std::optional<Micros>& at;
        ~Done() { at.reset(); }
    } done{drained_at_};
    core_.on_output_drained(clock_.now() / kMicrosPerMs);
    reschedule();
}

void InProcessPeer::set_modem_outputs(bool dtr, bool rts) { line_.set_modem_outputs(dtr, rts); }

void InProcessPeer::set_format(const LineFormat& format) {
    format_ = format;
    line_.set_format(format);
}

void InProcessPeer::receive_byte(std::uint8_t byte, bool /*framing_error*/) {
    // A byte that arrived with a framing error is passed on as read: the core sees the
    // garbage a real receiver would.
    core_.on_bytes(std::span<const std::uint8_t>(&byte, 1), clock_.now() / kMicrosPerMs);
    reschedule();
}

void InProcessPeer::modem_inputs_changed(ModemInputs inputs) {
    core_.on_modem_lines(inputs.dsr, inputs.cts, clock_.now() / kMicrosPerMs);
    reschedule();
}

void InProcessPeer::reschedule() {
    if (wake_event_) {
        scheduler_.cancel(*wake_event_);
        wake_event_.reset();
    }
    std::optional<std::int64_t> wake_ms = core_.next_wakeup();
    if (!wake_ms) return;
    Micros now = clock_.now();
    Micros when = std::max(*wake_ms * kMicrosPerMs, now);
    // A core that asks again for a time it was just woken at waits for the next millisecond,
    // so it cannot hold the clock still.
    if (last_wake_ && *wake_ms <= *last_wake_ && now / kMicrosPerMs == *last_wake_)
        when = (*last_wake_ + 1) * kMicrosPerMs;
    wake_event_ = scheduler_.schedule_at(when, [this] {
        wake_event_.reset();
        std::int64_t now_ms = clock_.now() / kMicrosPerMs;
        last_wake_ = now_ms;
        core_.on_wakeup(now_ms);
        reschedule();
    });
}

}  // namespace pc
