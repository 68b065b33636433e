#include "peers/receiver/replay_receiver.h"

#include <algorithm>
#include <cmath>

namespace peers::receiver {
namespace {
constexpr std::size_t kOutChunk = 8;       // bytes handed to the line ahead (the ring takes them after RTS falls)
constexpr std::int64_t kBacklogMs = 1000;  // a free line finding more than this much queued is dropped
}  // namespace

// The simulated receiver's command handling: what it sends (its answers only, its own
// sentences being off) joins the replay's queue whole, behind what is already due.
class ReplayReceiver::Answerer final : public pc::PeerOutput {
public:
    Answerer(ReplayReceiver& owner, SimConfig config, const FailRule& fail)
        : owner_(owner), sim_(make(std::move(config))) {
        if (fail.mode != FailMode::kNone) sim_.fail(fail);
        sim_.attach(*this);
    }
    void write(std::span<const std::uint8_t> bytes) override {
        owner_.pending_.insert(owner_.pending_.end(), bytes.begin(), bytes.end());
    }
    std::size_t pending() const override { return 0; }  // the replay's queue takes all at once
    void set_modem_outputs(bool, bool) override {}      // the replay's own lines stay as they are
    void set_format(const pc::LineFormat&) override {}  // and so does its format
    SimReceiver& sim() { return sim_; }

private:
    static SimConfig make(SimConfig config) {
        config.own_sentences = false;
        return config;
    }
    ReplayReceiver& owner_;
    SimReceiver sim_;
};

ReplayReceiver::ReplayReceiver(ReplayLog log, ReplayOptions options)
    : log_(std::move(log)), options_(std::move(options)) {
    if (!(options_.speed > 0) || !std::isfinite(options_.speed)) options_.speed = 1.0;
    if (!log_.is_trace) answerer_ = std::make_unique<Answerer>(*this, options_.answerer, options_.answerer_fail);
}

ReplayReceiver::~ReplayReceiver() = default;

const SimReceiver* ReplayReceiver::answerer() const { return answerer_ ? &answerer_->sim() : nullptr; }

void ReplayReceiver::on_attached() {
    out().set_format(log_.format);
    out().set_modem_outputs(true, true);
}

void ReplayReceiver::on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) {
    now_ms_ = now_ms;
    host_rts_ = rts;
    if (answerer_) answerer_->sim().on_modem_lines(dtr, rts, now_ms);
    // The program opening the line (DTR, or RTS as its driver starts) is the start of the recording.
    if ((dtr || rts) && !started_) {
        started_ = true;
        start_free(now_ms);
    }
    pump();
}

void ReplayReceiver::start_free(std::int64_t now_ms) {
    schedule(log_.free, now_ms, true);
    free_end_ms_.reset();
    if (options_.loop && !log_.free.empty()) {
        // Again a second after the last free line was due (a plain log's next fix).
        const std::int64_t last = log_.free.back().at_us + 1'000'000;
        free_end_ms_ =
            now_ms + std::max<std::int64_t>(1, std::llround(static_cast<double>(last) / 1000.0 / options_.speed));
    }
}

void ReplayReceiver::schedule(const std::vector<ReplayChunk>& chunks, std::int64_t from_ms, bool free) {
    for (const ReplayChunk& c : chunks) {
        const std::int64_t at = from_ms + std::llround(static_cast<double>(c.at_us) / 1000.0 / options_.speed);
        due_.push_back({at, next_order_++, c.bytes, free});
    }
    if (free) free_due_ += chunks.size();
    std::stable_sort(due_.begin(), due_.end(), [](const Due& a, const Due& b) {
        return a.at_ms != b.at_ms ? a.at_ms < b.at_ms : a.order < b.order;
    });
}

void ReplayReceiver::on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
    now_ms_ = now_ms;
    if (!started_) {
        started_ = true;
        start_free(now_ms);
    }
    if (answerer_) answerer_->sim().on_bytes(bytes, now_ms);
    lines_.add(bytes, "\n", [&](const std::string& line) { handle_command(line + "\n", now_ms); });
    pump();
}

void ReplayReceiver::handle_command(std::string line, std::int64_t now_ms) {
    const std::string key = command_key(line);
    received_.push_back(std::move(line));
    if (answerer_) return;  // the simulated receiver has it
    const auto found = log_.answers.find(key);
    if (found == log_.answers.end() || found->second.empty()) {
        unanswered_.push_back(key);
        if (options_.log) options_.log("no recorded answer for " + key + " (left unanswered)");
        return;
    }
    const std::vector<ReplayAnswer>& list = found->second;
    const std::size_t n = sent_count_[key]++;
    const std::size_t index = n < list.size() ? n : options_.loop ? n % list.size() : list.size() - 1;
    schedule(list[index], now_ms, false);
}

std::optional<std::int64_t> ReplayReceiver::next_wakeup() const {
    std::optional<std::int64_t> t;
    if (!due_.empty()) t = due_.front().at_ms;
    if (free_end_ms_ && (!t || *free_end_ms_ < *t)) t = free_end_ms_;
    if (answerer_)
        if (const std::optional<std::int64_t> a = answerer_->sim().next_wakeup(); a && (!t || *a < *t)) t = a;
    return t;
}

void ReplayReceiver::on_wakeup(std::int64_t now_ms) {
    now_ms_ = now_ms;
    if (answerer_) answerer_->sim().on_wakeup(now_ms);  // its answers due by now join the queue first
    const pc::LineFormat& f = log_.format;
    const std::size_t backlog = static_cast<std::size_t>(
        f.char_time() > 0 ? kBacklogMs * 1000 / f.char_time() : 1000);  // bytes the line carries in that time
    std::size_t taken = 0;
    while (taken < due_.size() && due_[taken].at_ms <= now_ms) {
        Due& d = due_[taken++];
        if (d.free) {
            --free_due_;
            if (pending_.size() > backlog) {
                if (dropped_++ == 0 && options_.log)
                    options_.log("the recording sends more than the line carries at " + std::to_string(f.baud) +
                                 " baud: sentences are dropped");
                continue;
            }
        }
        pending_.insert(pending_.end(), d.bytes.begin(), d.bytes.end());
    }
    due_.erase(due_.begin(), due_.begin() + static_cast<std::ptrdiff_t>(taken));
    if (free_end_ms_ && now_ms >= *free_end_ms_ && free_due_ == 0) start_free(now_ms);
    pump();
}

void ReplayReceiver::on_output_drained(std::int64_t now_ms) {
    now_ms_ = now_ms;
    pump();
}

void ReplayReceiver::pump() {
    if (!attached()) return;
    while (host_rts_ && !pending_.empty() && out().pending() < kOutChunk) {
        const std::uint8_t b = pending_.front();
        pending_.pop_front();
        out().write(std::span(&b, 1));
    }
}

}  // namespace peers::receiver
