// A handheld that plays back a recorded session (olnk-emu --replay=FILE): the readable trace of
// the handheld line that ostrxfr --trace (or olnk-emu --trace) wrote. Each frame or control
// byte the PC sends is answered with what the handheld sent after the same thing in the
// recording, in order, with the recording's timing; what it has no answer for is logged and
// left unanswered.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/peer.h"
#include "pc/serial_line.h"

namespace peers::olnk {

// One thing on the handheld line as the recording shows it: bytes one side sent, or a change
// of the line's speed.
struct RecordedItem {
    bool from_pc = false;
    std::vector<std::uint8_t> bytes;       // a whole frame (STX to sum), a cut one, or one byte
    std::optional<pc::LineFormat> format;  // a SPEED line instead of bytes
    std::int64_t at_us = 0;                // time of its last byte
    std::size_t line = 0;                  // in the file, for messages
};

struct Recording {
    std::vector<RecordedItem> items;
};

// Reads a readable trace of the handheld line. Lines it does not know are skipped; a line of
// a kind it knows that is malformed, or a trace with nothing the PC sent: nothing, and
// `error` names the line.
std::optional<Recording> parse_recording(std::string_view text, std::string& error);

// How a message names what crossed the line ("FRAME len=1 raw=0201004747", "ACK").
std::string describe_item(std::span<const std::uint8_t> bytes);

class ReplayHandheld final : public pc::PeerCore {
public:
    // `speed`: the recording's pauses are this many times shorter. `log` gets one line per
    // thing the PC sent that the recording has no answer for.
    ReplayHandheld(Recording recording, double speed, std::function<void(const std::string&)> log);

    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override;
    void on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) override;
    std::optional<std::int64_t> next_wakeup() const override;
    void on_wakeup(std::int64_t now_ms) override;

    // How many things the PC sent were answered, and how many had no answer.
    std::size_t answered() const { return answered_; }
    std::size_t unanswered() const { return unanswered_; }

private:
    struct Step {
        std::int64_t due_ms;
        std::size_t item;  // into the recording
    };
    void start(std::int64_t now_ms);
    void take(std::vector<std::uint8_t> sent, std::int64_t now_ms);
    void schedule_after(std::size_t from, std::int64_t base_us, std::int64_t now_ms);
    void run_due(std::int64_t now_ms);

    Recording recording_;
    double speed_;
    std::function<void(const std::string&)> log_;
    bool started_ = false;
    std::size_t cursor_ = 0;  // the first recorded PC item not yet matched
    std::deque<Step> steps_;  // the handheld's answers, in order
    std::int64_t last_due_ms_ = 0;
    pc::LineFormat format_{};
    std::vector<std::uint8_t> frame_;  // what the PC is sending now
    std::int64_t last_byte_ms_ = 0;
    std::size_t answered_ = 0, unanswered_ = 0;
};

}  // namespace peers::olnk
