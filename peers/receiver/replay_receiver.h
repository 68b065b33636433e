// The receiver as a recording plays it back (receiver-sim --replay, quendal --com2=replay:FILE):
// the free lines on their own timing from the moment the program opens the line (raises DTR
// or RTS, or sends), and the program's commands answered:
// - with a trace among the recordings, each command with what followed the same command in
//   the recording, the n-th sending with the n-th recorded answer. A command sent more often
//   than recorded gets its last answer again (with `loop`, the answers over again from the
//   first); a command the recording never saw is logged and left unanswered, as a receiver
//   that does not know it.
// - with plain logs only (no answers recorded at all), each command as the simulated receiver
//   (SimReceiver, configured by `answerer`) answers it, its own sentences off: the log's
//   sentences are what the receiver says on its own, the simulator's are only its answers.
// The handheld's RTS is honoured as the simulated receiver honours it. A log that sends more
// than the line carries (one recorded at a higher speed) loses whole sentences, as a
// receiver's full output buffer does, rather than holding back the answers behind them.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/peer.h"
#include "peers/receiver/incoming_lines.h"
#include "peers/receiver/replay_log.h"
#include "peers/receiver/sim_receiver.h"

namespace peers::receiver {

struct ReplayOptions {
    double speed = 1.0;                           // N times faster than recorded
    bool loop = false;                            // the free lines start again when they are over
    std::function<void(const std::string&)> log;  // one line per command without an answer
    // Who answers the commands of a replay of plain logs only (its own sentences are off).
    SimConfig answerer{};
    FailRule answerer_fail{};
};

class ReplayReceiver final : public pc::PeerCore {
public:
    ReplayReceiver(ReplayLog log, ReplayOptions options);
    ~ReplayReceiver() override;
    ReplayReceiver(const ReplayReceiver&) = delete;  // the answerer writes into this one's queue
    ReplayReceiver& operator=(const ReplayReceiver&) = delete;

    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override;
    void on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) override;
    std::optional<std::int64_t> next_wakeup() const override;
    void on_wakeup(std::int64_t now_ms) override;
    void on_output_drained(std::int64_t now_ms) override;

    // What tests read: every line received as it came (its line end included), and the
    // commands left unanswered.
    const std::vector<std::string>& received_lines() const { return received_; }
    const std::vector<std::string>& unanswered() const { return unanswered_; }
    std::size_t dropped_lines() const { return dropped_; }
    // The simulated receiver answering the commands, when there are no recorded answers.
    const SimReceiver* answerer() const;

private:
    void on_attached() override;
    void start_free(std::int64_t now_ms);
    void schedule(const std::vector<ReplayChunk>& chunks, std::int64_t from_ms, bool free);
    void handle_command(std::string line, std::int64_t now_ms);
    void pump();

    class Answerer;  // the simulated receiver, its output handed to the line with the log's
    ReplayLog log_;
    ReplayOptions options_;
    struct Due {
        std::int64_t at_ms;
        std::uint64_t order;  // ties go out in the order scheduled
        std::string bytes;
        bool free;  // a line of the recording's own, not an answer
    };
    std::vector<Due> due_;  // kept sorted by (at_ms, order)
    std::uint64_t next_order_ = 0;
    std::deque<std::uint8_t> pending_;
    std::map<std::string, std::size_t> sent_count_;
    std::vector<std::string> received_, unanswered_;
    IncomingLines lines_;
    bool started_ = false;
    bool host_rts_ = false;
    std::optional<std::int64_t> free_end_ms_;  // with loop: when the free lines start again
    std::size_t free_due_ = 0;                 // free lines not yet handed over
    std::size_t dropped_ = 0;                  // free lines the line had no room for
    std::int64_t now_ms_ = 0;
    std::unique_ptr<Answerer> answerer_;  // set for plain logs only
};

}  // namespace peers::receiver
