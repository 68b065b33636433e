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
        s.schedule_at(5, [&] { ran += 'B'; });   // due already: runs in the same call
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
    const EventId late = s.schedule_at(10, [] {}, 50);   // may run as late as 60
    EXPECT_EQ(s.deadline_besides(tick), 60);
    s.schedule_at(40, [] {});                            // must run at 40: sooner than 60
    EXPECT_EQ(s.deadline_besides(tick), 40);
    s.schedule_at(20, [] {}, 10);                        // at 30 at the latest
    EXPECT_EQ(s.deadline_besides(tick), 30);
    EXPECT_EQ(s.run_due(25), 3);                         // the tick, the one at 10 and the one at 20
    EXPECT_EQ(s.deadline_besides(tick), 40);
    s.cancel(late);
}

struct Port final : IoDevice {
    std::uint8_t read(std::uint16_t port) override { return static_cast<std::uint8_t>(port); }
    void write(std::uint16_t port, std::uint8_t v) override { last = {port, v}; }
    std::pair<std::uint16_t, std::uint8_t> last{};
};

TEST(IoBus, ClaimsRoutesAndReleases) {
    IoBus bus;
    Port a, b;
    EXPECT_EQ(bus.read(0x300), 0xFF);
    {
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
    EXPECT_EQ(m.now(), tick_time(274));  // the first tick at or after 15 s
    EXPECT_LE(turns, 2 * 274);
}

TEST(VirtualIdle, DoesNotMoveOnWhenSomethingJustHappened) {
    test::FakeLine line;
    Machine m;
    m.install_uart(0, &line);
    int got = 0;
    m.set_vector(0x0C, InterruptVector([&] { m.inb(0x3F8); ++got; m.outb(0x20, 0x20); }));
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
    m.idle();   // c, added in the first pass, is dropped by b before its turn
    {
        IdleHook moved = std::move(a);
    }   // gone with its handle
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
    std::rewind(file);
    char buf[256] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buf, n),
              "1.500000 TX 24 $\n"
              "2.000042 RX 0A .\n"
              "2.000042 RX 47 G framing-error\n");
}

}  // namespace
}  // namespace pc
