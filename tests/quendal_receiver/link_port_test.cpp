// The serial driver: register sequences, the receive ring and its RTS thresholds, CTS gating.
#include "quendal/receiver/link_port.h"

#include <gtest/gtest.h>

#include "link_fixture.h"
#include "pc/io_bus.h"

namespace {

using quendal::LinkPort;

TEST(LinkResources, ComPortsByIndex) {
    struct Row {
        int index;
        std::uint16_t base;
        int irq;
        int vector;
        std::uint8_t mask_and;
    };
    // The columns depend on each other: the vector is 8 plus the IRQ number, and mask_and has only
    // the bit of that IRQ clear. IRQ 4 gives 0x0C and 0xEF, IRQ 3 gives 0x0B and 0xF7.
    const Row rows[] = {{0, 0x3F8, 4, 0x0C, 0xEF}, {1, 0x2F8, 3, 0x0B, 0xF7}};
    for (const Row& r : rows) {
        const auto res = quendal::link_resources(r.index);
        EXPECT_EQ(res.base, r.base) << r.index;
        EXPECT_EQ(res.irq, r.irq) << r.index;
        EXPECT_EQ(res.vector, r.vector) << r.index;
        EXPECT_EQ(res.mask_and, r.mask_and) << r.index;
    }
}

// A stand-in UART that records every register access.
class UartSpy final : public pc::IoDevice {
public:
    explicit UartSpy(std::uint16_t base) : base_(base) {}
    struct Access {
        char op;
        int reg;
        std::uint8_t value;
        std::int64_t at_us;
    };
    // In order of writing, so comparing the whole list also checks the order of the register
    // accesses.
    std::vector<Access> writes;
    // The resting values let a send go straight through: transmitter empty (0x60), CTS up (0x10),
    // no interrupt pending (0x01). They stay until the test changes them; reading does not clear a
    // status as it would on a real chip.
    std::uint8_t lsr = 0x60, msr = 0x10, iir = 0x01, rbr = 0;
    const pc::Clock* clock = nullptr;

    // Reads are answered but not recorded. The registers without a field here, such as MCR and
    // IER, read as 0, so a driver cannot get its last MCR value back from this device.
    std::uint8_t read(std::uint16_t port) override {
        switch (port - base_) {
        case 0: return rbr;
        case 2: return iir;
        case 5: return lsr;
        case 6: return msr;
        default: return 0;
        }
    }
    void write(std::uint16_t port, std::uint8_t value) override {
        // Without a clock the time is 0; SpiedPort sets one, so that the length of a pulse can be
        // measured.
        writes.push_back({'w', port - base_, value, clock ? clock->now() : 0});
    }
    // Drops the times and keeps register and value. Registers 0 and 1 are listed the same whether
    // they mean data and interrupt enable or, after 0x80 in register 3, the divisor latch.
    std::vector<std::pair<int, int>> regs() const {
        std::vector<std::pair<int, int>> v;
        for (const auto& w : writes) v.emplace_back(w.reg, w.value);
        return v;
    }

private:
    std::uint16_t base_;
};

// The order of the members matters: link is built on machine, so machine must come first and go
// last. The spy claims its eight ports only after link is built, so anything done while
// constructing it would not be in the list.
struct SpiedPort {
    explicit SpiedPort(int index) : spy(quendal::link_resources(index).base), link(machine, index) {
        spy.clock = &machine.clock();
        machine.io().claim(quendal::link_resources(index).base, 8, &spy);
    }
    // The bus holds a plain pointer to the spy. The release runs before the members are destroyed,
    // so the bus never points at a dead device.
    ~SpiedPort() { machine.io().release(&spy); }
    pc::Machine machine;
    UartSpy spy;
    LinkPort link;
};

using Regs = std::vector<std::pair<int, int>>;

TEST(LinkPortRegisters, InstallSetLineRemoveSequences) {
    for (int index : {0, 1}) {
        SpiedPort p(index);
        const auto res = quendal::link_resources(index);
        const pc::InterruptVector before = p.machine.get_vector(res.vector);
        const std::uint8_t mask_before = p.machine.pic().mask();

        p.link.link_install();
        // OUT2 (0x08) comes first with RTS still low, then the interrupts for received data and
        // line status (0x05), and RTS rises last (0x0A). The far end is invited to send only when
        // its bytes can be taken.
        EXPECT_EQ(p.spy.regs(), (Regs{{4, 0x08}, {1, 0x05}, {4, 0x0A}})) << index;
        EXPECT_FALSE(p.machine.get_vector(res.vector) == before);
        // A clear bit in the PIC mask enables the line, so the AND opens this IRQ and leaves the
        // others alone.
        EXPECT_EQ(p.machine.pic().mask(), mask_before & res.mask_and);
        EXPECT_EQ(p.link.rts_held_off, 0);

        p.spy.writes.clear();
        p.link.speed_select = 0;
        p.link.link_set_line();
        // RTS is low while the speed changes. 0x80 turns registers 0 and 1 into the divisor latch,
        // and 0x03 turns them back and sets 8N1. Divisor 12 gives 115200 / 12 = 9600 baud.
        EXPECT_EQ(p.spy.regs(), (Regs{{4, 0x08}, {3, 0x80}, {0, 12}, {1, 0}, {3, 0x03}, {4, 0x08}, {4, 0x0A}}));

        p.spy.writes.clear();
        p.link.speed_select = 1;
        p.link.link_set_line();
        // The same sequence with divisor 6, which is 19200 baud.
        EXPECT_EQ(p.spy.regs(), (Regs{{4, 0x08}, {3, 0x80}, {0, 6}, {1, 0}, {3, 0x03}, {4, 0x08}, {4, 0x0A}}));

        p.spy.writes.clear();
        const std::uint8_t mask_open = p.machine.pic().mask();
        p.link.link_remove();
        // The reverse of the install: RTS falls, then OUT2, and the UART's interrupts are switched
        // off last.
        EXPECT_EQ(p.spy.regs(), (Regs{{4, 0x08}, {4, 0x00}, {1, 0x00}}));
        EXPECT_TRUE(p.machine.get_vector(res.vector) == before);
        EXPECT_EQ(p.machine.pic().mask(), mask_open);  // left as it was
        EXPECT_EQ(p.link.rts_held_off, 1);
        EXPECT_TRUE(p.machine.cpu().interrupts_enabled());
    }
}

TEST(LinkPortRegisters, VectorIsGivenBackOnce) {
    pc::Machine machine;
    // A handler of the test's own, so that the vector has a known value to be compared with later.
    const pc::InterruptVector before(std::function<void()>([] {}));
    machine.set_vector(0x0B, before);
    {
        LinkPort link(machine, 1);
        link.link_remove();  // never installed: the vector stays
        EXPECT_TRUE(machine.get_vector(0x0B) == before);
        link.link_install();
        // If the second install saved the vector again, it would save the driver's own handler,
        // and the remove would put that back instead of `before`.
        link.link_install();  // twice: the first saved vector is kept
        link.link_remove();
        EXPECT_TRUE(machine.get_vector(0x0B) == before);
        // After a remove, a new install must save and replace the vector again. It is left
        // installed on purpose, for the destructor at the end of this block.
        link.link_install();
        EXPECT_FALSE(machine.get_vector(0x0B) == before);
    }
    // A driver that goes while installed puts the vector back.
    EXPECT_TRUE(machine.get_vector(0x0B) == before);
}

TEST(LinkPortRegisters, RtsAndDtrPulse) {
    SpiedPort p(1);
    p.link.link_rts_on();
    p.link.link_rts_off();
    // Nothing was installed, so OUT2 is not set and the values are the bare RTS bit, then 0.
    EXPECT_EQ(p.spy.regs(), (Regs{{4, 0x02}, {4, 0x00}}));
    p.spy.writes.clear();
    const pc::Micros start = p.machine.now();
    p.link.link_pulse_dtr(500);
    ASSERT_EQ(p.spy.regs(), (Regs{{4, 0x01}, {4, 0x00}}));
    // The second write ends the pulse. It may come up to 100 ms late, but not early.
    EXPECT_GE(p.spy.writes[1].at_us - start, 500 * pc::kMicrosPerMs);
    EXPECT_LT(p.spy.writes[1].at_us - start, 600 * pc::kMicrosPerMs);
}

// Each update keeps the interrupt flag as it found it: called with interrupts off (from a
// handler, say), the driver does not turn them on.
TEST(LinkPortRegisters, UpdatesLeaveTheInterruptFlagAsFound) {
    SpiedPort p(1);
    p.link.link_install();
    for (bool enabled : {true, false}) {
        p.machine.cpu().set_interrupt_flag(enabled);
        p.link.link_rts_off();
        p.link.link_rts_on();
        p.link.link_set_line();
        (void)p.link.link_rx_count();
        EXPECT_EQ(p.machine.cpu().interrupts_enabled(), enabled);
    }
    // The last round leaves interrupts off.
    p.machine.cpu().set_interrupt_flag(true);
}

TEST(LinkPortRegisters, WaitCts) {
    SpiedPort p(1);
    // CTS is up in the spy's resting state, so the wait succeeds with 0; 103 below is the timeout.
    EXPECT_EQ(p.link.link_wait_cts(1000), 0);
    p.spy.msr = 0;
    const std::int32_t t0 = p.machine.elapsed_ms();
    EXPECT_EQ(p.link.link_wait_cts(1000), 103);
    EXPECT_GE(p.machine.elapsed_ms() - t0, 1000);
    EXPECT_LT(p.machine.elapsed_ms() - t0, 1100);
}

TEST(LinkPortSend, GatedByCtsAndGivesUpAfter15s) {
    SpiedPort p(1);
    const std::uint8_t bytes[] = {'a', 'b'};
    EXPECT_EQ(p.link.link_send(bytes), 0);
    // Both bytes go to register 0, in order.
    EXPECT_EQ(p.spy.regs(), (Regs{{0, 'a'}, {0, 'b'}}));

    p.spy.writes.clear();
    p.spy.msr = 0;  // CTS low
    std::int32_t t0 = p.machine.elapsed_ms();
    EXPECT_EQ(p.link.link_send(bytes), 105);
    EXPECT_TRUE(p.spy.writes.empty());
    EXPECT_GE(p.machine.elapsed_ms() - t0, 15000);
    // One timeout ends the whole call. If the second byte were tried after the first had failed,
    // this would take about 30 s.
    EXPECT_LT(p.machine.elapsed_ms() - t0, 15100);

    p.spy.msr = 0x10;
    // Only 0x20 is set, not 0x40. CTS is up again, so it is the line status alone that holds the
    // send back.
    p.spy.lsr = 0x20;  // holding register empty, but the transmitter still busy
    t0 = p.machine.elapsed_ms();
    EXPECT_EQ(p.link.link_send(bytes), 105);
    EXPECT_TRUE(p.spy.writes.empty());
    EXPECT_GE(p.machine.elapsed_ms() - t0, 15000);
}

TEST(LinkPortInterrupt, LineStatusStoresNothingAndAcknowledges) {
    SpiedPort p(1);
    p.link.link_install();
    const int eoi = p.machine.pic().eoi_count();
    p.spy.iir = 0x06;
    // A byte is waiting, so a handler that stored it for the wrong source would show in the count.
    p.spy.rbr = 'x';
    p.spy.writes.clear();
    p.link.link_rx_interrupt();
    EXPECT_EQ(p.link.count(), 0);
    EXPECT_EQ(p.link.write_index(), 0);
    // Without the end of interrupt the PIC would hold back further interrupts of this line, so it
    // is sent for each source, stored byte or not.
    EXPECT_EQ(p.machine.pic().eoi_count(), eoi + 1);

    p.spy.iir = 0x02;  // any other source: nothing but the acknowledgement
    p.link.link_rx_interrupt();
    EXPECT_EQ(p.link.count(), 0);
    EXPECT_EQ(p.machine.pic().eoi_count(), eoi + 2);

    p.spy.iir = 0x04;
    p.link.link_rx_interrupt();
    EXPECT_EQ(p.link.count(), 1);
    EXPECT_EQ(p.machine.pic().eoi_count(), eoi + 3);
    std::uint8_t b = 0;
    p.link.link_read_byte(&b);
    EXPECT_EQ(b, 'x');
}

TEST(LinkPortRing, EmptyReadLeavesTheByte) {
    SpiedPort p(1);
    p.link.link_install();
    std::uint8_t b = 0x5A;
    p.link.link_read_byte(&b);
    // The call does not touch the byte when the ring is empty, so a caller cannot tell from the
    // byte alone whether one was read.
    EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(p.link.read_index(), 0);
    EXPECT_EQ(p.link.count(), 0);
}

// Interrupts arriving one byte at a time through the spied registers.
void receive(SpiedPort& p, int n, std::uint8_t first = 0) {
    p.spy.iir = 0x04;
    for (int i = 0; i < n; ++i) {
        // The values wrap at 256: 2048 bytes from 0 are the run 0 to 255 eight times.
        p.spy.rbr = static_cast<std::uint8_t>(first + i);
        p.link.link_rx_interrupt();
    }
}

TEST(LinkPortRing, RtsThresholds) {
    struct Row {
        int received;
        bool rts_low;
    };
    // The byte that arrives while 1948 are unread keeps RTS; the one at 1949 drops it.
    const Row rows[] = {{1, false}, {1948, false}, {1949, false}, {1950, true}, {2000, true}};
    for (const Row& r : rows) {
        SpiedPort p(1);
        p.link.link_install();
        // With 1950 received, the last byte finds 1949 unread and drops RTS. That leaves 2048 -
        // 1950 = 98 places for what the far end still sends before it stops.
        receive(p, r.received);
        EXPECT_EQ(p.link.count(), r.received);
        EXPECT_EQ(p.link.rts_held_off == 1, r.rts_low) << r.received;
        // The flag and the RTS bit of the MCR shadow must change together.
        EXPECT_EQ((p.link.mcr_shadow & 0x02) == 0, r.rts_low) << r.received;
    }
}

TEST(LinkPortRing, RtsRisesWhenFewerThan100Remain) {
    SpiedPort p(1);
    p.link.link_install();
    // The smallest number that drops RTS. The gap between this level and 100 keeps RTS from
    // switching on every byte.
    receive(p, 1950);
    ASSERT_EQ(p.link.rts_held_off, 1);
    std::uint8_t b = 0;
    while (p.link.link_rx_count() > 100) p.link.link_read_byte(&b);
    EXPECT_EQ(p.link.rts_held_off, 1);  // 100 unread: still low
    p.spy.writes.clear();
    p.link.link_read_byte(&b);  // 99 unread
    EXPECT_EQ(p.link.rts_held_off, 0);
    // Reading raises RTS, with a single write that keeps OUT2 set.
    EXPECT_EQ(p.spy.regs(), (Regs{{4, 0x0A}}));
}

TEST(LinkPortRing, FullRingDropsFurtherBytes) {
    SpiedPort p(1);
    p.link.link_install();
    receive(p, 2048, 0);
    ASSERT_EQ(p.link.count(), 2048);
    // Values from 0xA0 on, so that overwriting the oldest bytes would show in the first read
    // below, which must give 0.
    receive(p, 10, 0xA0);
    EXPECT_EQ(p.link.count(), 2048);
    // The write index is back at 0, as in an empty ring: only the count tells full from empty.
    EXPECT_EQ(p.link.write_index(), 0);
    std::uint8_t b = 0;
    for (int i = 0; i < 2048; ++i) {
        p.link.link_read_byte(&b);
        ASSERT_EQ(b, static_cast<std::uint8_t>(i)) << i;
    }
    EXPECT_EQ(p.link.count(), 0);
}

TEST(LinkPortRing, WrapsAround) {
    SpiedPort p(1);
    p.link.link_install();
    std::uint8_t b = 0;
    for (int round = 0; round < 3; ++round) {
        receive(p, 1500, static_cast<std::uint8_t>(round));
        for (int i = 0; i < 1500; ++i) {
            p.link.link_read_byte(&b);
            ASSERT_EQ(b, static_cast<std::uint8_t>(round + i));
        }
    }
    // 4500 bytes pass through a ring of 2048, so the index wraps twice and ends at 404.
    EXPECT_EQ(p.link.read_index(), 4500 % 2048);
}

// Through the real UART and a null modem: bytes arrive by interrupt, RTS reaches the far end.
TEST(LinkPortUart, ReceivesByInterruptAndHoldsOffTheFarEnd) {
    qtest::Link link;
    link.open();
    EXPECT_TRUE(link.script->rts);
    // The driver's MCR value 0x0A has no DTR bit.
    EXPECT_FALSE(link.script->dtr);
    EXPECT_EQ(link.uart->divisor(), 12);
    EXPECT_EQ(link.uart->lcr(), 0x03);
    // 1950 characters of ten bits take about 2031 ms at 9600 baud, and feed lets 2052 ms pass.
    // This far end ignores RTS, so all of them arrive.
    link.feed(std::string(1950, 'x'));
    EXPECT_EQ(link.rx->link().link_rx_count(), 1950);
    EXPECT_FALSE(link.script->rts);
    std::uint8_t b = 0;
    while (link.rx->link().link_rx_count() > 99) link.rx->link().link_read_byte(&b);
    EXPECT_TRUE(link.script->rts);
    link.rx->link().link_remove();
    EXPECT_FALSE(link.script->rts);
}

TEST(LinkPortUart, PulseReachesTheFarEndAsDtr) {
    qtest::Link link;
    bool seen_high = false;
    // link_pulse_dtr returns only when the pulse is over, so the level during it can be seen only
    // from a scheduled event.
    link.rx->link().link_rts_on();
    // Watch DTR from a scheduled probe in the middle of the pulse.
    link.machine.scheduler().schedule_at(link.machine.now() + 250 * pc::kMicrosPerMs,
                                         [&] { seen_high = link.script->dtr; });
    link.rx->link().link_pulse_dtr(500);
    EXPECT_TRUE(seen_high);
    EXPECT_FALSE(link.script->dtr);
}

}  // namespace
