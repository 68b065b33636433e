// The receiver played back from a recording: which lines go out, when, and in answer to what.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "peers/receiver/replay_receiver.h"

namespace {

using peers::receiver::read_replay_log;
using peers::receiver::ReplayLog;
using peers::receiver::ReplayOptions;
using peers::receiver::ReplayReceiver;

// What the replayer wrote, with the time each byte was handed over.
class Rig final : public pc::PeerOutput {
public:
    explicit Rig(const std::string& recording, ReplayOptions options = {})
        : Rig(std::vector<std::string>{recording}, std::move(options)) {}
    // Several recordings played together, merged in that order.
    explicit Rig(const std::vector<std::string>& recordings, ReplayOptions options = {}) {
        std::optional<ReplayLog> log;
        for (const std::string& recording : recordings) {
            std::string error;
            std::optional<ReplayLog> one = read_replay_log(recording, error);
            EXPECT_TRUE(one) << error;
            if (!one) continue;
            if (log) peers::receiver::merge_replay_logs(*log, std::move(*one));
            else log = std::move(one);
        }
        options.log = [this](const std::string& line) { logged.push_back(line); };
        replay.emplace(log ? std::move(*log) : ReplayLog{}, std::move(options));
        replay->attach(*this);
    }
    void write(std::span<const std::uint8_t> bytes) override {
        for (std::uint8_t b : bytes) sent.push_back({now, static_cast<char>(b)});
    }
    std::size_t pending() const override { return 0; }
    void set_modem_outputs(bool, bool) override {}
    void set_format(const pc::LineFormat&) override {}

    void open() { replay->on_modem_lines(false, true, now); }
    void command(const std::string& line) {
        replay->on_bytes(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), now);
    }
    // Runs the replayer's wake-ups until `until` ms.
    void run_to(std::int64_t until) {
        while (auto t = replay->next_wakeup()) {
            if (*t > until) break;
            now = std::max(now, *t);
            replay->on_wakeup(now);
        }
        now = until;
    }
    // The lines written, each with the time of its first byte.
    std::vector<std::pair<std::int64_t, std::string>> lines() const {
        std::vector<std::pair<std::int64_t, std::string>> out;
        bool start = true;
        for (const auto& [t, c] : sent) {
            if (start) out.push_back({t, ""});
            out.back().second.push_back(c);
            start = c == '\n';
        }
        return out;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines()) out.push_back(l.second);
        return out;
    }

    std::optional<ReplayReceiver> replay;
    std::vector<std::pair<std::int64_t, char>> sent;
    std::vector<std::string> logged;
    std::int64_t now = 0;
};

using Lines = std::vector<std::string>;

TEST(ReplayLog, APlainLogPlaysAFixAtATimeAsFarApartAsItsTimesSay) {
    Rig rig(
        "# Name: a receiver\n#\n"
        "$GPGGA,120000.00,1,N,2,E,1,05,1.2,9.2,M,-25.1,M,,*00\n"
        "$GPVTG,,T,,M,0.1,N,0.2,K,A*00\n"
        "$GPGGA,120002.50,1,N,2,E,1,05,1.2,9.2,M,-25.1,M,,*00\r\n"
        "$GPZDA,120003.50,21,04,2016,00,00*00\n"
        "$GPZDA,000000.00,22,04,2016,00,00*00\n");  // time running back: a second on
    rig.open();
    rig.run_to(10000);
    const auto lines = rig.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0],
              (std::pair<std::int64_t, std::string>{0, "$GPGGA,120000.00,1,N,2,E,1,05,1.2,9.2,M,-25.1,M,,*00\r\n"}));
    EXPECT_EQ(lines[1].first, 0);  // the same fix: at once after it
    EXPECT_EQ(lines[2].first, 2500);
    EXPECT_EQ(lines[3].first, 3500);
    EXPECT_EQ(lines[4].first, 4500);
    for (const auto& l : lines) EXPECT_TRUE(l.second.ends_with("*00\r\n")) << l.second;
}

TEST(ReplayLog, WithoutTimesAFixBeginsWhereItsFirstSentenceComesAgain) {
    Rig rig(
        "$GPRMC,,V,,,,,,,,,,N*53\n$GPGGA,,,,,,0,00,99.99,,,,,,*48\n$GPGSV,1,1,00*79\n"
        "$GPRMC,,V,,,,,,,,,,N*53\n$GPGGA,,,,,,0,00,99.99,,,,,,*48\n"
        "$GPRMC,,V,,,,,,,,,,N*53\n");
    rig.open();
    rig.run_to(10000);
    std::vector<std::int64_t> starts;
    for (const auto& l : rig.lines()) starts.push_back(l.first);
    EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 0, 0, 1000, 1000, 2000}));
}

TEST(ReplayLog, ALogFasterThanTheLineLosesWholeSentencesNotAnswers) {
    // Two seconds of sentences due at once: more than the line carries in a second.
    std::string trace = "# quendal-suite trace 1: quendal --com2=sim\n";
    for (int i = 0; i < 60; ++i)
        trace += "0.000000 COM2 RX $GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29*60\\r\\n\n";
    trace += "0.100000 COM2 TX $PKVR,ALTI*23\\r\\n\n0.150000 COM2 RX $PKVR,ALTI,0,152.300*38\\r\\n\n";
    Rig rig(trace);
    rig.open();
    rig.command("$PKVR,ALTI*23\r\n");
    rig.run_to(5000);
    const Lines texts = rig.texts();
    EXPECT_LT(texts.size(), 61u);
    EXPECT_GT(texts.size(), 10u);
    EXPECT_EQ(texts.back(), "$PKVR,ALTI,0,152.300*38\r\n");  // the answer is never the one dropped
    EXPECT_EQ(rig.replay->dropped_lines(), 61u - texts.size());
    EXPECT_EQ(rig.logged,
              (Lines{"the recording sends more than the line carries at 9600 baud: sentences are dropped"}));
}

// A quendal trace: its commands written in pieces, a receiver line that a command cut, and the
// kinds a replayer has no use for.
const char* const kTrace =
    "# quendal-suite trace 1: quendal --com2=/dev/ttyUSB0 --trace=t.txt\n"
    "0.000048 COM2 SPEED 9600 8N1\n"
    "0.010000 COM2 RX $PKVR,UBS,12.4\\r\\n\n"  // before any command: on its own timing
    "0.040000 COM2 TX $PKVR,HAR\n"
    "0.050000 COM2 TX DRS*2D\\r\\n\n"
    "0.100000 COM2 RX $PKVR,HARDRS,1*30\\r\n"
    "0.100100 COM2 TX $\n"
    "0.100200 COM2 RX \\n\n"  // the reset's answer, though the next command began
    "0.120000 COM2 TX ECGPQ,ZDA*33\\r\\n\n"
    "0.170000 COM2 NOTE something the program said\n"
    "0.180000 COM2 RX $GPZDA,1\\x41\\!B\\r\\n\n"
    "0.190000 COM2 FUTURE kind nobody knows yet\n"
    "0.300000 COM2 TX $PKVR,HARDRS*2D\\r\\n\n"  // the reset again: its second answer
    "0.400000 COM2 RX $PKVR,HARDRS,2*33\\r\\n\n";

TEST(ReplayLog, EachCommandIsAnsweredWithWhatFollowedItInTheRecording) {
    Rig rig(kTrace);
    rig.open();
    rig.run_to(1000);
    EXPECT_EQ(rig.texts(), (Lines{"$PKVR,UBS,12.4\r\n"}));

    rig.command("$PKVR,HARDRS*2D\r\n");
    rig.run_to(1200);
    // 50 ms after the command's end, less the line's own time on the cable (19 bytes).
    EXPECT_EQ(rig.lines().back(), (std::pair<std::int64_t, std::string>{1030, "$PKVR,HARDRS,1*30\r\n"}));

    rig.command("$ECGPQ,ZDA*33\r\n");
    rig.run_to(1400);
    EXPECT_EQ(rig.texts().back(), "$GPZDA,1AB\r\n");  // \x41 unescaped, the framing-error mark dropped

    rig.command("$PKVR,HARDRS*2D\r\n");  // the second sending gets the second answer
    rig.command("$PKVR,HARDRS*2D\r\n");  // a third: the last answer again
    rig.run_to(2000);
    EXPECT_EQ(rig.texts(), (Lines{"$PKVR,UBS,12.4\r\n", "$PKVR,HARDRS,1*30\r\n", "$GPZDA,1AB\r\n",
                                  "$PKVR,HARDRS,2*33\r\n", "$PKVR,HARDRS,2*33\r\n"}));
    EXPECT_TRUE(rig.logged.empty());
}

TEST(ReplayLog, ACommandTheRecordingNeverSawIsLoggedAndLeftUnanswered) {
    Rig rig(kTrace);
    rig.open();
    rig.run_to(100);
    rig.command("$PKVR,IDENT*61\r\n");
    rig.command("$PKVR,HARDRS*2D");  // no line end yet: not a command
    rig.run_to(5000);
    EXPECT_EQ(rig.texts(), (Lines{"$PKVR,UBS,12.4\r\n"}));
    EXPECT_EQ(rig.logged, (Lines{"no recorded answer for $PKVR,IDENT*61 (left unanswered)"}));
    EXPECT_EQ(rig.replay->received_lines(), (Lines{"$PKVR,IDENT*61\r\n"}));
}

// Two fixes of a capture, a second apart.
const char* const kCapture =
    "# Name: a receiver\n"
    "$GPGGA,120000.00,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,,*00\n"
    "$GPGGA,120001.00,4404.1305,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,,*00\n";

TEST(ReplayLog, APlainLogsCommandsAreAnsweredAsTheSimulatedReceiverAnswersThem) {
    ReplayOptions options;
    options.answerer.model = "2101";
    Rig rig(kCapture, options);
    rig.open();
    rig.run_to(500);
    rig.command("$PKVR,IDENT*61\r\n");
    rig.command("$PKVR,ALTI,,99.5\r\n");  // a setting: kept, not answered
    rig.command("$PKVR,ALTI*23\r\n");
    rig.command("$PKVR,TR\r\n");           // the simulator's tracking sentences: its own, so off
    rig.command("$PKVR,OUTMES,8,,6\r\n");  // its output message once: off as well
    rig.run_to(5000);
    const Lines texts = rig.texts();
    Lines idents, others;
    for (const std::string& t : texts) (t.starts_with("$PKVR,IDENT,") ? idents : others).push_back(t);
    ASSERT_FALSE(idents.empty());
    EXPECT_EQ(idents.front(), "$PKVR,IDENT,6,1,MOD,2101*22\r\n");
    EXPECT_TRUE(idents.back().starts_with("$PKVR,IDENT,6,6,BOOT,")) << idents.back();
    // The log's two fixes and the one query's answer; the simulator's own GGA (on at its
    // power-on) and status never go out.
    EXPECT_EQ(others, (Lines{"$GPGGA,120000.00,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,,*00\r\n",
                             "$PKVR,ALTI,0,99.500*08\r\n",
                             "$GPGGA,120001.00,4404.1305,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,,*00\r\n"}));
    EXPECT_TRUE(rig.logged.empty());
    ASSERT_NE(rig.replay->answerer(), nullptr);
    EXPECT_EQ(rig.replay->answerer()->count_received("IDENT"), 1u);
    EXPECT_EQ(rig.replay->received_lines().size(), 5u);
}

TEST(ReplayLog, WithATraceBesideALogOnlyTheTraceAnswers) {
    Rig rig(std::vector<std::string>{kCapture, kTrace});
    rig.open();
    rig.command("$PKVR,IDENT*61\r\n");  // the trace never saw it
    rig.command("$PKVR,HARDRS*2D\r\n");
    rig.run_to(5000);
    EXPECT_EQ(rig.replay->answerer(), nullptr);
    EXPECT_EQ(rig.logged, (Lines{"no recorded answer for $PKVR,IDENT*61 (left unanswered)"}));
    const Lines texts = rig.texts();
    EXPECT_EQ(
        std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("$PKVR,IDENT"); }),
        0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "$PKVR,HARDRS,1*30\r\n"), 1);
}

TEST(ReplayLog, LoopCyclesTheAnswersAndSpeedShortensEveryWait) {
    ReplayOptions options;
    options.loop = true;
    options.speed = 10;
    Rig rig(kTrace, options);
    rig.open();
    for (int i = 0; i < 3; ++i) {
        rig.command("$PKVR,HARDRS*2D\r\n");
        rig.run_to(rig.now + 50);
    }
    rig.run_to(250);
    std::vector<std::pair<std::int64_t, std::string>> resets, status;
    for (const auto& l : rig.lines()) (l.second.starts_with("$PKVR,HARDRS") ? resets : status).push_back(l);
    EXPECT_EQ(resets, (std::vector<std::pair<std::int64_t, std::string>>{
                          {3, "$PKVR,HARDRS,1*30\r\n"},       // 30 ms / 10
                          {58, "$PKVR,HARDRS,2*33\r\n"},      // 78 ms / 10
                          {103, "$PKVR,HARDRS,1*30\r\n"}}));  // the answers from the first again
    // The line before the first command, again a (tenth of a) second after it was over.
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[1].first, 100);
    EXPECT_EQ(status[2].first, 200);
}

TEST(ReplayLog, APeersOwnTraceIsReadWithItsDirectionsTurned) {
    // receiver-sim --trace: port LINE, TX is what the receiver sent.
    Rig rig(
        "# quendal-suite trace 1: receiver-sim --pty --trace=t.txt\n"
        "0.100000 LINE RX $PKVR,ALTI*2A\\r\\n\n"
        "0.150000 LINE TX $PKVR,ALTI,0,152.300*08\\r\\n\n");
    rig.open();
    rig.command("$PKVR,ALTI*2A\r\n");
    rig.run_to(1000);
    EXPECT_EQ(rig.texts(), (Lines{"$PKVR,ALTI,0,152.300*08\r\n"}));
}

TEST(ReplayLog, AFileWithNothingToPlayIsRefusedWithItsReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "no sentences in it (neither a trace nor a log of one sentence a line)"},
        {"# only comments\n#\n", "no sentences in it (neither a trace nor a log of one sentence a line)"},
        {"# quendal-suite trace 1: ostrxfr --com1=sim /DIR\n0.003631 COM1 TX FRAME len=1 sum=ok 47 raw=0201004747\n"
         "0.003918 COM1 RX ACK\n",
         "the trace holds no sentences of a receiver line"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(read_replay_log(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
