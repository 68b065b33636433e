// Scheduler order, the I/O bus, idle on both clocks, and the trace writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_line.h"
#include "pc/machine.h"
#include "pc/trace.h"

namespace pc {
namespace {

TEST(Scheduler, TimeOrderThenSchedulingOrderAndCancel) {
    Scheduler s;
    std::string ran;
    s.schedule_at(20, [&] { ran += 'c'; });
    s.schedule_at(10, [&] { ran += 'a'; });
    EventId gone = s.schedule_at(10, [&] { ran += 'x'; });
    s.schedule_at(10, [&] {
        ran += 'b';
        s.schedule_at(5, [&] { ran += 'B'; });  // due already: runs in the same call
        s.schedule_at(30, [&] { ran += 'd'; });
    });
    s.cancel(gone);
    s.cancel(gone);
    s.cancel(999);
    EXPECT_EQ(s.next_time(), 10);
    EXPECT_EQ(s.run_due(20), 4);
    EXPECT_EQ(ran, "abBc");
    EXPECT_EQ(s.next_time(), 30);
}

TEST(Scheduler, TheHostSleepsToTheEarliestEventPlusWhatItMayWait) {
    Scheduler s;
    const EventId tick = s.schedule_at(5, [] {});
    EXPECT_EQ(s.deadline_besides(tick), std::nullopt);
    const EventId late = s.schedule_at(
        10, [] {}, 50);  // may run as late as 60
    EXPECT_EQ(s.deadline_besides(tick), 60);
    s.schedule_at(40, [] {});  // must run at 40: sooner than 60
    EXPECT_EQ(s.deadline_besides(tick), 40);
    s.schedule_at(
        20, [] {}, 10);  // at 30 at the latest
    EXPECT_EQ(s.deadline_besides(tick), 30);
    EXPECT_EQ(s.run_due(25), 3);  // the tick, the one at 10 and the one at 20
    EXPECT_EQ(s.deadline_besides(tick), 40);
    s.cancel(late);
}

struct Port final : IoDevice {
    // Answers with the low byte of the port number, so a read shows which port was asked for.
    std::uint8_t read(std::uint16_t port) override { return static_cast<std::uint8_t>(port); }
    void write(std::uint16_t port, std::uint8_t v) override { last = {port, v}; }
    std::pair<std::uint16_t, std::uint8_t> last{};
};

TEST(IoBus, ClaimsRoutesAndReleases) {
    IoBus bus;
    Port a, b;
    EXPECT_EQ(bus.read(0x300), 0xFF);
    {
        // Covers 0x300 to 0x303 for as long as this object lives. Leaving the block gives those
        // ports up, but not the one b claims directly on the bus.
        PortClaim claim(bus, 0x300, 4, &a);
        EXPECT_EQ(bus.read(0x303), 0x03);
        EXPECT_EQ(bus.read(0x304), 0xFF);
        EXPECT_THROW(bus.claim(0x2FE, 3, &b), std::logic_error);  // overlaps 0x300
        bus.claim(0x304, 1, &b);
        bus.write(0x304, 9);
        EXPECT_EQ(b.last, std::make_pair(std::uint16_t{0x304}, std::uint8_t{9}));
    }
    EXPECT_FALSE(bus.claimed(0x300));
    EXPECT_TRUE(bus.claimed(0x304));
    bus.release(&b);
    EXPECT_EQ(bus.read(0x304), 0xFF);
    bus.write(0x304, 1);  // into nothing
}

TEST(VirtualIdle, MovesTimeToTheNextEvent) {
    Machine m;
    bool fired = false;
    m.scheduler().schedule_at(12345, [&] { fired = true; });
    m.idle();
    EXPECT_EQ(m.now(), 12345);
    EXPECT_TRUE(fired);
    m.idle();
    EXPECT_EQ(m.now(), tick_time(1));
}

TEST(VirtualIdle, FifteenSecondTimeoutPassesInTicks) {
    Machine m;
    int turns = 0;
    std::int32_t deadline = m.elapsed_ms() + 15000;
    while (m.elapsed_ms() < deadline) {
        m.idle();
        ++turns;
    }
    // 273 ticks of about 54.925 ms make 14.995 s, just too short; tick 274 falls near 15.05 s.
    EXPECT_EQ(m.now(), tick_time(274));  // the first tick at or after 15 s
    EXPECT_LE(turns, 2 * 274);
}

TEST(VirtualIdle, DoesNotMoveOnWhenSomethingJustHappened) {
    test::FakeLine line;
    Machine m;
    m.install_uart(0, &line);
    int got = 0;
    m.set_vector(0x0C, InterruptVector([&] {
                     m.inb(0x3F8);
                     ++got;
                     m.outb(0x20, 0x20);
                 }));
    m.outb(0x3FC, 0x08);
    m.outb(0x3F9, 0x01);
    m.outb(0x21, 0xEF);
    m.clock().advance_to(500);
    line.send('a');
    m.idle();  // the byte's interrupt is the wake-up
    EXPECT_EQ(got, 1);
    EXPECT_EQ(m.now(), 500);
}

TEST(VirtualIdle, IdleHooksRunBeforeWaitingUntilTheirHandleGoes) {
    Machine m;
    int first = 0, second = 0, third = 0;
    IdleHook a = m.add_idle_hook([&] { ++first; });
    IdleHook c;
    // A hook that drops the one after it (and adds one): the dropped one is not called in that
    // same pass, the added one only from the next.
    IdleHook b = m.add_idle_hook([&] {
        ++second;
        c.reset();
        if (second == 1) c = m.add_idle_hook([&] { ++third; });
    });
    m.idle();
    EXPECT_EQ(third, 0);
    m.idle();                           // c, added in the first pass, is dropped by b before its turn
    { IdleHook moved = std::move(a); }  // gone with its handle
    m.idle();
    b.reset();
    m.idle();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(third, 0);
}

TEST(Trace, EveryByteWithDirectionAndTime) {
    VirtualClock clock;
    test::FakeLine inner;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TracingEndpoint trace(inner, clock, file);
    struct Sink final : SerialSink {
        void receive_byte(std::uint8_t b, bool) override { got.push_back(static_cast<char>(b)); }
        void modem_inputs_changed(ModemInputs in) override { cts = in.cts; }
        std::string got;
        bool cts = false;
    } sink;
    trace.attach(&sink);
    clock.advance_to(1500000);
    trace.transmit('$');
    clock.advance_to(2000042);
    inner.send(0x0A);
    inner.send('G', true);
    inner.set_inputs({.cts = true});
    trace.set_modem_outputs(true, false);
    EXPECT_EQ(sink.got, "\nG");
    EXPECT_TRUE(sink.cts);
    EXPECT_TRUE(inner.dtr);
    ASSERT_EQ(inner.sent.size(), 1u);
    // A stream must be repositioned between writing and reading.
    std::rewind(file);
    char buf[256] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, file);
    std::fclose(file);
    // Modem line changes pass through in both directions but add no line to the trace.
    EXPECT_EQ(std::string(buf, n),
              "1.500000 TX 24 $\n"
              "2.000042 RX 0A .\n"
              "2.000042 RX 47 G framing-error\n");
}

// What a readable trace wrote, for one scripted line.
struct ReadableTrace {
    explicit ReadableTrace(TraceForm form) : file(std::tmpfile()), trace(inner, clock, file, form, "COM2") {
        trace.attach(&sink);
    }
    ~ReadableTrace() { std::fclose(file); }
    void at(Micros t) { clock.advance_to(t); }
    void tx(std::string_view bytes) {
        for (char c : bytes) trace.transmit(static_cast<std::uint8_t>(c));
    }
    void rx(std::string_view bytes, bool framing_error = false) {
        for (char c : bytes) inner.send(static_cast<std::uint8_t>(c), framing_error);
    }
    std::string text() {
        trace.finish();
        std::rewind(file);
        std::string out;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) out.append(buf, n);
        return out;
    }
    struct Sink final : SerialSink {
        void receive_byte(std::uint8_t, bool) override {}
        void modem_inputs_changed(ModemInputs) override {}
        bool holds_unread() const override { return unread; }
        bool unread = false;
    } sink;
    VirtualClock clock;
    test::FakeLine inner;
    std::FILE* file;
    TracingEndpoint trace;
};

// One line per sentence, at its last byte, escaped; a line without LF once quiet for 100 ms, at
// a new speed or at the end; a command sent or RTS changed in the middle of a sentence received
// does not cut it.
TEST(Trace, ReadableSentences) {
    ReadableTrace t(TraceForm::kSentences);
    t.trace.set_format({9600, 8, 'N', 1});
    t.trace.set_modem_outputs(true, true);
    t.at(1000);
    t.rx("$GPGGA,1");
    t.at(2000);
    t.tx("$PKVR,OUTOFF*32\r\n");
    t.at(3000);
    t.rx(",2*00\r\n");
    t.rx("\t\\\x7F\xC3");
    t.rx("A", true);
    t.at(200000);  // quiet: the partial line goes
    t.rx("$GPZDA\r");
    t.sink.unread = true;
    t.at(210000);
    t.rx("\n");
    t.sink.unread = false;
    t.at(220000);
    t.rx("$GPGGA*00\r\n");
    t.trace.note_dropped(3, "why");
    t.inner.set_inputs({.cts = true, .dsr = true});
    t.at(230000);
    t.rx("tail");
    t.trace.set_modem_outputs(true, false);  // RTS follows the program's buffer: no cut
    t.rx(" end");
    t.trace.set_format({4800, 8, 'N', 1});  // a new speed: what came before is written
    t.rx("x");
    EXPECT_EQ(t.text(),
              "0.000000 COM2 SPEED 9600 8N1\n"
              "0.000000 COM2 MODEM DTR=1 RTS=1\n"
              "0.002000 COM2 TX $PKVR,OUTOFF*32\\r\\n\n"
              "0.003000 COM2 RX $GPGGA,1,2*00\\r\\n\n"
              "0.003000 COM2 RX \\t\\\\\\x7F\\xC3\\!A\n"
              "0.210000 COM2 RX $GPZDA\\r\\n\n"
              "0.220000 COM2 OVERRUN 1\n"
              "0.220000 COM2 RX $GPGGA*00\\r\\n\n"
              "0.220000 COM2 DROP 3 why\n"
              "0.220000 COM2 MODEM CTS=1 DSR=1 DCD=0 RI=0\n"
              "0.230000 COM2 MODEM DTR=1 RTS=0\n"
              "0.230000 COM2 RX tail end\n"
              "0.230000 COM2 SPEED 4800 8N1\n"
              "0.230000 COM2 RX x\n");
}

// One line per frame or control byte: kind, length, sum, the first 16 data bytes, every byte
// raw; a frame cut short shows what came when the other side speaks.
TEST(Trace, ReadableFrames) {
    ReadableTrace t(TraceForm::kFrames);
    t.tx("\x05");
    t.rx("\x06");
    t.at(1000);
    t.tx(std::string("\x02\x01\x00GG", 5));
    t.rx(std::string("\x02\x02\x00\x01\x02\x04", 6));  // bad sum
    t.tx("\x15\x7E");
    std::string long_frame("\x02\x14\x00", 3);
    for (int i = 0; i < 20; ++i) long_frame += static_cast<char>(i);
    long_frame += static_cast<char>(190);
    t.rx(long_frame);
    t.rx(std::string("\x02\x00\x00\x00", 4));
    t.at(2000);
    t.rx(std::string("\x02\x09\x00GL", 5));
    t.at(3000);
    t.tx("\x15");
    t.rx(std::string("\x02\x09\x00GL", 5));
    t.at(200000);
    t.trace.note("receive failed");  // after the frame that stopped coming
    EXPECT_EQ(t.text(),
              "0.000000 COM2 TX ENQ\n"
              "0.000000 COM2 RX ACK\n"
              "0.001000 COM2 TX FRAME len=1 sum=ok 47 raw=0201004747\n"
              "0.001000 COM2 RX FRAME len=2 sum=bad 01 02 raw=02020001020"
              "4\n"
              "0.001000 COM2 TX NAK\n"
              "0.001000 COM2 TX BYTE 7E\n"
              "0.001000 COM2 RX FRAME len=20 sum=ok 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ... "
              "raw=021400000102030405060708090A0B0C0D0E0F10111213BE\n"
              "0.001000 COM2 RX FRAME len=0 sum=ok raw=02000000\n"
              "0.002000 COM2 RX CUT len=9 got=2 raw=020900474C\n"
              "0.003000 COM2 TX NAK\n"
              "0.003000 COM2 RX CUT len=9 got=2 raw=020900474C\n"
              "0.200000 COM2 NOTE receive failed\n");
}

}  // namespace
}  // namespace pc
