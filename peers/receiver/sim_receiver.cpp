#include "peers/receiver/sim_receiver.h"

namespace peers::receiver {

SimReceiver::SimReceiver() : SimReceiver(SimConfig{}) {}
SimReceiver::SimReceiver(SimConfig config) : config_(std::move(config)) {}
SimReceiver::~SimReceiver() = default;

void SimReceiver::on_attached() {}
void SimReceiver::on_bytes(std::span<const std::uint8_t>, std::int64_t now_ms) { now_ms_ = now_ms; }
void SimReceiver::on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) {
    host_dtr_ = dtr;
    host_rts_ = rts;
    now_ms_ = now_ms;
}
std::optional<std::int64_t> SimReceiver::next_wakeup() const { return std::nullopt; }
void SimReceiver::on_wakeup(std::int64_t now_ms) { now_ms_ = now_ms; }
void SimReceiver::on_output_drained(std::int64_t now_ms) { now_ms_ = now_ms; }

std::size_t SimReceiver::count_received(std::string_view keyword) const {
    std::size_t n = 0;
    for (const auto& s : received_) n += s.keyword == keyword ? 1 : 0;
    return n;
}
void SimReceiver::silence_until(std::int64_t until_ms) { silent_until_ = until_ms; }
void SimReceiver::send_garbage(std::span<const std::uint8_t> bytes) { pending_.insert(pending_.end(), bytes.begin(), bytes.end()); }
void SimReceiver::fail(FailSpec spec) { fail_ = std::move(spec); fail_seen_ = 0; }
void SimReceiver::set_cts(bool on) { cts_ = on; }

}  // namespace peers::receiver
