// The simulated receiver over time: output messages, flow control, sleep and power, faults.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim_harness.h"

namespace {

using peers::receiver::FailMode;
using simtest::body_of;
using simtest::Harness;

// Drives the simulated receiver in simulated time: a case sends commands, moves the clock with
// advance, which runs the wakeups that fall due, and reads the output back. Reading consumes:
// take_lines removes the complete lines it returns, and ask discards older ones before it sends,
// so a count covers only what came since. The harness starts with GGA off and RTS high. count
// matches a plain prefix, so a number in a prefix needs its trailing comma: "CHN,1," does not
// match "CHN,13,".
std::size_t count(const std::vector<std::string>& lines, const std::string& prefix) {
    return Harness::with_prefix(lines, prefix).size();
}

TEST(SimOutputs, StatusEverySecondOnceSwitchedOn) {
    Harness h;
    h.advance(5000);
    EXPECT_TRUE(h.take_lines().empty());  // nothing before an output message is on
    h.send("$PKVR,OUTMES,3,,1");
    std::int64_t last = h.now;
    std::size_t seen = 0;
    for (int step = 0; step < 1000; ++step) {  // 10 s in 10 ms steps
        h.advance(10);
        const std::size_t n = count(h.take_lines(), "$PKVR,UBS,");
        if (n) {
            // The gap is tested only when a sentence arrives, so a receiver that fell silent would
            // pass here; the total after the loop catches that.
            EXPECT_LE(h.now - last, 1000);
            last = h.now;
            seen += n;
        }
    }
    EXPECT_GE(seen, 9u);
    h.send("$PKVR,OUTMES,3,,-1");
    h.advance(3000);
    EXPECT_EQ(count(h.take_lines(), "$PKVR,UBS,"), 0u);
}

TEST(SimOutputs, EachMessageSendsItsSentences) {
    struct Row {
        int message;
        std::vector<std::string> prefixes;
    };
    // A prefix without a trailing comma, such as "TYP,0,1", also accepts longer values.
    const Row rows[] = {
        {3, {"$PKVR,UBS,"}},
        {4, {"$PKVR,CHN,1,", "$PKVR,CHN,2,", "$PKVR,CHN,3,", "$PKVR,CHN,4,"}},
        {7, {"$PKVR,CHN,13,", "$PKVR,CHN,16,"}},
        {8, {"$PKVR,LGP,", "$PKVR,TYP,0,1"}},
        {9, {"$PKVR,UHF,"}},
        {10, {"$PKVR,SPA,"}},
        {1, {"$GPGGA,"}},
    };
    for (const Row& r : rows) {
        // A fresh receiver for each row, so sentences of an earlier message cannot satisfy a later
        // one.
        Harness h;
        h.send("$PKVR,OUTMES," + std::to_string(r.message) + ",,1");
        h.advance(10500);
        const auto lines = h.take_lines();
        for (const auto& p : r.prefixes) EXPECT_GE(count(lines, p), 1u) << r.message << " " << p;
        for (const auto& l : lines) body_of(l);  // every checksum right
    }
    // Port B is another cable: nothing arrives here.
    Harness h;
    h.send("$PKVR,OUTMES,2,B,1,10,14");
    h.advance(5000);
    EXPECT_TRUE(h.take_lines().empty());
}

TEST(SimOutputs, SentenceLayoutsFollowTheReceiverState) {
    Harness h;
    h.sim.set_supply_voltage(8.5);
    h.sim.set_radio(-120, 9);
    h.send("$PKVR,OUTMES,3,,1");
    h.send("$PKVR,OUTMES,9,,1");
    h.advance(1500);
    auto lines = h.take_lines();
    const auto ubs = Harness::with_prefix(lines, "$PKVR,UBS,");
    ASSERT_FALSE(ubs.empty());
    // 8.5 is the supply voltage set above. With differential on, the check further down expects
    // the third value to go from 0 to 1 and the fifth from 0 to 8.
    EXPECT_EQ(body_of(ubs[0]), "$PKVR,UBS,8.5,1,0,8,0,0,0,0,0,0");
    const auto uhf = Harness::with_prefix(lines, "$PKVR,UHF,");
    ASSERT_FALSE(uhf.empty());
    EXPECT_EQ(body_of(uhf[0]), "$PKVR,UHF,-120,12.1,9");

    // Differential with a usable radio: position type 1 and differential satellites.
    h.sim.set_radio(-90, 2);
    // The clock has not moved since the last take_lines, so the first UBS line read next already
    // reflects both the new radio values and this mode.
    h.send("$PKVR,DGPS,MODE,1,D,R,12,,,12");
    h.advance(1500);
    lines = h.take_lines();
    EXPECT_EQ(body_of(Harness::with_prefix(lines, "$PKVR,UBS,").at(0)), "$PKVR,UBS,8.5,1,1,8,8,0,0,0,0,0");
}

TEST(SimOutputs, ChannelSentencesAndDeselection) {
    Harness h;
    h.send("$PKVR,SVDSEL,,0,8");  // channel 1 carries satellite 8
    // The answer is read without an advance, so all 16 channel sentences must be written while the
    // command is being handled.
    h.send("$PKVR,TR");
    const auto lines = h.take_lines();
    ASSERT_EQ(count(lines, "$PKVR,CHN,"), 16u);
    int ch = 0, sat = 0, rising = 0, state = 0, level = 0;
    float el = 0, az = 0;
    // Seven conversions prove the layout; elevation, azimuth, rising and level only have to parse.
    // The raw line will do, because the last %d stops at the '*' of the checksum.
    ASSERT_EQ(
        std::sscanf(lines[0].c_str(), "$PKVR,CHN,%d,%d,%f,%f,%d,%d,%d", &ch, &sat, &el, &az, &rising, &state, &level),
        7);
    EXPECT_EQ(ch, 1);
    EXPECT_EQ(sat, 8);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(body_of(lines[15]), "$PKVR,CHN,16,0,0.0,0.0,0,0,0");  // beyond the 8 satellites
}

TEST(SimOutputs, OnceOffAndOuton) {
    Harness h;
    h.send("$PKVR,OUTMES,4,,6");  // once, now
    EXPECT_EQ(count(h.take_lines(), "$PKVR,CHN,"), 4u);
    h.advance(20000);
    EXPECT_TRUE(h.take_lines().empty());
    h.send("$PKVR,OUTMES,3,,1");
    h.send("$PKVR,OUTOFF");
    h.advance(5000);
    EXPECT_TRUE(h.take_lines().empty());
    EXPECT_FALSE(h.ask("$PKVR,ALTI").empty());  // queries are still answered
    // OUTMES is not sent again: the UBS lines that follow show that OUTOFF only paused message 3
    // and kept its setting.
    h.send("$PKVR,OUTON");
    h.advance(2100);
    EXPECT_GE(count(h.take_lines(), "$PKVR,UBS,"), 2u);
    // A reset resumes the outputs too.
    h.send("$PKVR,OUTOFF");
    const auto after_reset = h.ask("$PKVR,HARDRS", 3000);
    EXPECT_EQ(count(after_reset, "$PKVR,HARDRS,"), 1u);
    EXPECT_GE(count(after_reset, "$PKVR,UBS,"), 2u);
}

TEST(SimFlowControl, StopsWhileRtsIsLow) {
    Harness h;
    h.send("$PKVR,OUTMES,3,,1");
    h.lines_in(false, false);
    h.advance(5000);
    // Looks at the raw output, since take_lines would leave an unfinished line unnoticed.
    EXPECT_TRUE(h.out.empty());
    h.lines_in(false, true);
    // At one sentence a second, 10 ms can bring one new UBS at most, so four or more must come
    // from the 5 s of backlog.
    h.advance(10);
    EXPECT_GE(count(h.take_lines(), "$PKVR,UBS,"), 4u);  // what was held back follows
}

TEST(SimPower, AsleepUntilADtrPulse) {
    peers::receiver::SimConfig c;
    c.asleep = true;
    c.wake_delay_ms = 2500;
    Harness h(c);
    EXPECT_FALSE(h.cts);
    EXPECT_TRUE(h.ask("$PKVR,ALTI").empty());
    // A sleeping receiver still records the sentence but does not act on it.
    EXPECT_FALSE(h.sim.received().back().acted);
    h.lines_in(true, true);
    h.advance(500);
    h.lines_in(false, true);
    // The wake delay runs from the rising edge of DTR: 500 ms high plus 1999 ms low is 2499 of
    // 2500, so CTS must still be down; the next millisecond completes it.
    h.advance(1999);
    EXPECT_FALSE(h.cts);
    h.advance(1);
    EXPECT_TRUE(h.cts);
    EXPECT_TRUE(h.sim.awake());
    EXPECT_EQ(h.ask("$PKVR,ALTI").size(), 1u);
}

TEST(SimPower, PwoffThenWakesOnDtr) {
    Harness h;
    h.send("$PKVR,OUTMES,3,,1");
    h.send("$PKVR,PWOFF");
    EXPECT_TRUE(h.cts);  // still there while the line end arrives
    h.advance(200);
    EXPECT_FALSE(h.cts);
    EXPECT_FALSE(h.sim.powered());
    // Drops what was sent before the power went, so the next check covers only the time without
    // power.
    h.take_lines();
    h.advance(5000);
    EXPECT_TRUE(h.take_lines().empty());
    h.lines_in(true, true);
    h.advance(3000);
    EXPECT_TRUE(h.cts);
    h.advance(2000);
    EXPECT_GE(count(h.take_lines(), "$PKVR,UBS,"), 1u);  // settings kept over power off
}

TEST(SimFaults, EachMode) {
    {
        Harness h;
        // The last two values are how many matches to let through and how many to fail: answered,
        // silent, answered again.
        h.sim.fail({"$PKVR,HARDRS", FailMode::kNoReply, 1, 1});
        EXPECT_EQ(h.ask("$PKVR,HARDRS").size(), 1u);  // skipped once
        EXPECT_TRUE(h.ask("$PKVR,HARDRS").empty());   // fails once
        EXPECT_EQ(h.ask("$PKVR,HARDRS").size(), 1u);
    }
    {
        Harness h;
        h.sim.fail({"$PKVR,IDENT", FailMode::kBadReply});
        const auto lines = h.ask("$PKVR,IDENT", 3000);
        // Each line carries the total and then its own number, so the bad reply is still complete
        // up to "13,13".
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ(lines[12].rfind("$PKVR,IDENT,13,13,", 0), 0u);
    }
    {
        Harness h;
        h.sim.fail({"$PKVR,IDENT", FailMode::kPartialReply});
        const auto lines = h.ask("$PKVR,IDENT", 3000);
        ASSERT_FALSE(lines.empty());
        // "$PKVR,IDENT," is 12 characters long, so this reads the announced total. A partial reply
        // keeps that total but comes one line short.
        const int n = std::atoi(lines[0].c_str() + 12);
        EXPECT_EQ(static_cast<int>(lines.size()), n - 1);
    }
    {
        Harness h;
        h.sim.fail({"$PKVR,OPTION", FailMode::kBadReply});
        const auto lines = h.ask("$PKVR,OPTION", 3000);
        EXPECT_EQ(body_of(lines.back()), "$PKVR,OPTION,9,X,1");
        h.sim.fail({"$PKVR,OPTION", FailMode::kPartialReply});
        EXPECT_EQ(count(h.ask("$PKVR,OPTION", 3000), "$PKVR,OPTION,8"), 0u);
    }
    {
        Harness h;
        h.sim.fail({"$ECGPQ,ZDA", FailMode::kBadReply});
        const std::string b = body_of(h.ask("$ECGPQ,ZDA").at(0));
        // "$GPZDA," takes 7 characters and the time with its comma 10, so offset 17 is the day,
        // 09, followed by the month.
        EXPECT_EQ(b.substr(17, 6), "09,13,");  // month 13
    }
    {
        Harness h;
        // The fault names the MODE query in full, which is why STATION under the same DGPS keyword
        // is unaffected.
        h.sim.fail({"$PKVR,DGPS,MODE", FailMode::kUnexpectedLine});
        EXPECT_EQ(h.ask("$PKVR,DGPS,MODE,1"), (std::vector<std::string>{"#ERROR"}));
        EXPECT_EQ(h.ask("$PKVR,DGPS,STATION,1").size(), 1u);  // other DGPS queries still work
    }
    {
        Harness h;
        h.sim.fail({"$PKVR,PREFLL", FailMode::kDropCts});
        EXPECT_EQ(h.ask("$PKVR,PREFLL").size(), 1u);
        EXPECT_FALSE(h.cts);
        h.sim.set_cts(true);
        EXPECT_TRUE(h.cts);
        // A command without a reply: CTS falls a moment after it.
        h.sim.fail({"$PKVR,SELGEO", FailMode::kDropCts});
        h.send("$PKVR,SELGEO,0");
        EXPECT_TRUE(h.cts);
        h.advance(100);
        EXPECT_FALSE(h.cts);
    }
}

TEST(SimFaults, SilenceAndGarbage) {
    Harness h;
    h.send("$PKVR,OUTMES,3,,1");
    h.advance(1500);
    h.take_lines();
    // Silence runs from 1500 to 6500 ms. The ask ends at 5500 and the next check at 6000, both
    // inside it; the advance to 7500 passes its end.
    h.sim.silence_until(h.now + 5000);
    EXPECT_TRUE(h.ask("$PKVR,ALTI", 4000).empty());
    h.advance(500);
    EXPECT_TRUE(h.take_lines().empty());
    h.advance(1500);
    EXPECT_GE(count(h.take_lines(), "$PKVR,UBS,"), 1u);
    // Counted by prefix because UBS lines arrive during the same ask.
    EXPECT_EQ(count(h.ask("$PKVR,ALTI"), "$PKVR,ALTI,"), 1u);

    const std::uint8_t junk[] = {0x00, 0xFF, '$', 0x02, '\r', '\n'};
    h.sim.send_garbage(junk);
    // The explicit length matters: the first byte is zero, and a string built from the pointer
    // alone would be empty.
    EXPECT_EQ(h.out.substr(0, 6), std::string(reinterpret_cast<const char*>(junk), 6));
}

TEST(SimBadInput, NoiseAndLongLinesThenAGoodCommand) {
    Harness h;
    // A fixed seed gives the same noise on every run. The top byte is used because the low bits of
    // such a generator repeat quickly.
    std::uint32_t s = 99;
    std::string noise;
    for (int i = 0; i < 200000; ++i) {
        s = s * 1664525u + 1013904223u;
        noise.push_back(static_cast<char>(s >> 24));
    }
    h.raw(noise);
    // Lengths 0, 7, 14 up to 9996 cross a line buffer's limit at many offsets, not just at one
    // chosen size.
    for (std::size_t len = 0; len <= 10000; len += 7) h.raw("$PKVR,ALTI,," + std::string(len, '9') + "\r\n");
    std::string fields = "$PKVR,FIXMOD";
    // Each value is too large for a 64-bit integer, and there are 100 of them where FIXMOD is
    // otherwise sent with three.
    for (int i = 0; i < 100; ++i) fields += ",-99999999999999999999";
    h.raw(fields + "\r\n");
    h.advance(1000);
    h.take_lines();
    // The noise may have left any state behind, so only a fresh setting read back shows that the
    // receiver is in step again.
    h.send("$PKVR,ALTI,,12.500");
    EXPECT_EQ(body_of(h.ask("$PKVR,ALTI").at(0)), "$PKVR,ALTI,0,12.500");
}

}  // namespace
