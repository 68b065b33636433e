// The replaying handheld on its own: a recording read, the PC's frames fed straight in, the
// answers and their times read straight out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peers/olnk/olnk_replay.h"

namespace {

using namespace peers::olnk;
using Bytes = std::vector<std::uint8_t>;

// A session as ostrxfr's trace shows it: the probe, a "G" answered with NAK and then, sent
// again, with its reply; the PC's ACK of a reply frame that came with a bad sum brings it again.
constexpr const char* kSession =
    "# quendal-suite trace 1: ostrxfr --com1=/dev/pts/3 --trace=t.txt /DIR\n"
    "0.000100 COM1 SPEED 38400 8N1\n"
    "0.000200 COM1 MODEM DTR=1 RTS=1\n"
    "0.000500 COM1 TX ENQ\n"
    "0.002000 COM1 RX ACK\n"
    "0.003000 COM1 TX FRAME len=1 sum=ok 47 raw=0201004747\n"
    "0.004000 COM1 RX NAK\n"
    "0.005000 COM1 NOTE a remark\n"
    "0.006000 COM1 TX FRAME len=1 sum=ok 47 raw=0201004747\n"
    "0.007000 COM1 RX ACK\n"
    "0.107000 COM1 RX FRAME len=4 sum=bad 43 3A 5C 00 raw=020400433A5C00D8\n"
    "0.108000 COM1 TX NAK\n"
    "0.110000 COM1 RX FRAME len=4 sum=ok 43 3A 5C 00 raw=020400433A5C00D9\n"
    "0.111000 COM1 TX ACK\n"
    "0.112000 COM1 SPEED 9600 8N1\n";

struct Harness : pc::PeerOutput {
    explicit Harness(std::string_view text, double speed = 1)
        : replay(read(text), speed, [this](const std::string& m) { log.push_back(m); }) {
        replay.attach(*this);
    }
    static Recording read(std::string_view text) {
        std::string error;
        std::optional<Recording> r = parse_recording(text, error);
        EXPECT_TRUE(r) << error;
        return r ? *r : Recording{};
    }
    void write(std::span<const std::uint8_t> bytes) override {
        for (std::uint8_t b : bytes) sent.emplace_back(now, b);
    }
    std::size_t pending() const override { return 0; }
    void set_modem_outputs(bool, bool) override {}
    void set_format(const pc::LineFormat& f) override { bauds.push_back(f.baud); }

    // The PC sends `bytes` at `at_ms`, after time has run on to it.
    void pc_sends(std::int64_t at_ms, const Bytes& bytes) {
        run_to(at_ms);
        replay.on_bytes(bytes, now);
    }
    void run_to(std::int64_t ms) {
        while (auto w = replay.next_wakeup()) {
            if (*w > ms) break;
            now = std::max(now, *w);
            replay.on_wakeup(now);
        }
        now = ms;
    }
    // What went out since the last call, as "<ms>:<hex>" per byte.
    std::string took() {
        std::string out;
        char item[16];
        for (const auto& [at, b] : sent) {
            std::snprintf(item, sizeof item, "%lld:%02X ", static_cast<long long>(at), b);
            out += item;
        }
        sent.clear();
        return out;
    }

    ReplayHandheld replay;
    std::int64_t now = 0;
    std::vector<std::pair<std::int64_t, std::uint8_t>> sent;
    std::vector<std::uint32_t> bauds;
    std::vector<std::string> log;
};

const Bytes kG = {0x02, 0x01, 0x00, 0x47, 0x47};

TEST(ReplayRecording, ReadsTheFramesEachSideSentAndTheSpeeds) {
    std::string error;
    const std::optional<Recording> r = parse_recording(kSession, error);
    ASSERT_TRUE(r) << error;
    std::string shape;
    for (const RecordedItem& item : r->items)
        shape += item.format ? "S" + std::to_string(item.format->baud) + " "
                             : (item.from_pc ? "pc:" : "hh:") + describe_item(item.bytes) + " ";
    EXPECT_EQ(shape,
              "S38400 pc:ENQ hh:ACK pc:FRAME len=1 raw=0201004747 hh:NAK pc:FRAME len=1 raw=0201004747 hh:ACK "
              "hh:FRAME len=4 raw=020400433A5C00D8 pc:NAK hh:FRAME len=4 raw=020400433A5C00D9 pc:ACK S9600 ");
    EXPECT_EQ(r->items[1].at_us, 500);
    EXPECT_EQ(r->items[1].line, 4u);

    // olnk-emu's own trace: its TX is the handheld's.
    const std::optional<Recording> own = parse_recording(
        "# quendal-suite trace 1: olnk-emu --pty --root hh --trace=t.txt\n0.1 LINE RX ENQ\n"
        "0.000100 LINE RX ENQ\n0.000200 LINE TX ACK\n0.000300 LINE TX CAN\n",
        error);
    ASSERT_FALSE(own) << "a time without six decimals";
    EXPECT_EQ(error, "line 2: bad time '0.1'");
    const std::optional<Recording> flipped = parse_recording(
        "# quendal-suite trace 1: olnk-emu --pty --root hh --trace=t.txt\n"
        "0.000100 LINE RX ENQ\n0.000200 LINE TX ACK\n0.000300 LINE TX WOBBLE 12\n0.000400 COM2 TX ENQ\n",
        error);
    ASSERT_TRUE(flipped) << error;
    ASSERT_EQ(flipped->items.size(), 2u) << "unknown kinds and other ports are skipped";
    EXPECT_TRUE(flipped->items[0].from_pc);
    EXPECT_FALSE(flipped->items[1].from_pc);
}

TEST(ReplayRecording, RefusesWhatIsNoTraceOfTheHandheldLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"0.000100 COM1 TX FRAME len=1 sum=ok 47\n", "line 1: a frame without its raw= bytes"},
        {"0.000100 COM1 TX FRAME len=1 sum=ok 47 raw=02010047\n", "line 1: raw= is not the whole frame"},
        {"0.000100 COM1 TX FRAME len=1 sum=ok 47 raw=0201004G47\n", "line 1: a frame without its raw= bytes"},
        {"0.000100 COM1 TX BYTE 7\n", "line 1: bad BYTE '7'"},
        {"0.000100 COM1 SPEED fast 8N1\n", "line 1: bad SPEED line"},
        {"# quendal-suite trace 1: quendal --com2=sim\n0.021817 COM2 TX $PKVR,OUTOFF*32\\r\\n\n",
         "no frame or control byte that the PC sent (is it a trace of ostrxfr's line?)"},
        {"", "no frame or control byte that the PC sent (is it a trace of ostrxfr's line?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parse_recording(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

// Each thing the PC sends is answered with what followed the same thing, in order: the first
// "G" with NAK, the second with ACK and, after the recorded pause, a reply with a bad sum.
TEST(ReplayHandheld, AnswersInOrderWithTheRecordedPauses) {
    Harness h(kSession);
    h.run_to(0);
    EXPECT_EQ(h.bauds, (std::vector<std::uint32_t>{38400, 38400}));
    h.pc_sends(10, {0x05});
    h.run_to(15);
    EXPECT_EQ(h.took(), "11:06 ");
    h.pc_sends(20, kG);
    EXPECT_EQ(h.took(), "20:15 ");
    h.pc_sends(30, kG);
    h.run_to(200);
    // The ACK at once (it came 1 ms after the frame, less its own line time); the reply 101 ms
    // after the frame, less its own 2 ms of line time.
    EXPECT_EQ(h.took(), "30:06 128:02 128:04 128:00 128:43 128:3A 128:5C 128:00 128:D8 ");
    h.pc_sends(210, {0x15});
    h.run_to(300);
    EXPECT_EQ(h.took().substr(0, 7), "210:02 ");
    h.pc_sends(310, {0x06});
    h.run_to(400);
    EXPECT_EQ(h.bauds.back(), 9600u) << "the speed recorded after the last ACK";
    EXPECT_TRUE(h.log.empty());
    EXPECT_EQ(h.replay.answered(), 5u);

    // The recording is over: one line says so, and nothing is sent.
    h.pc_sends(500, {0x05});
    h.run_to(600);
    EXPECT_EQ(h.took(), "");
    ASSERT_EQ(h.log.size(), 1u);
    EXPECT_EQ(h.log[0], "no answer recorded for ENQ (the recording has ended)");
}

TEST(ReplayHandheld, WhatTheRecordingHasNotIsLoggedAndLeftUnanswered) {
    Harness h(kSession, 10);
    h.pc_sends(0, {0x05});
    h.pc_sends(5, {0x02, 0x01, 0x00, 0x4C, 0x4C});  // "L": not in the recording
    h.pc_sends(10, {0x02, 0x05, 0x00, 0x01});       // cut short: given up after 2 s
    h.run_to(3000);
    EXPECT_EQ(h.took(), "0:06 ");
    ASSERT_EQ(h.log.size(), 2u);
    EXPECT_EQ(h.log[0], "no answer recorded for FRAME len=1 raw=0201004C4C (left unanswered)");
    EXPECT_EQ(h.log[1], "no answer recorded for CUT raw=02050001 (left unanswered)");
    // The next "G" is still the first one recorded; ten times faster, the reply's pause is 10 ms.
    h.pc_sends(3000, kG);
    h.pc_sends(3010, kG);
    h.run_to(3100);
    EXPECT_EQ(h.took().substr(0, 21), "3000:15 3010:06 3018:");
    EXPECT_EQ(h.replay.unanswered(), 2u);
}

}  // namespace
