// UART register semantics: divisor latch, IIR priority, LSR and MSR bits, MCR and OUT2
// gating, paced transmission.
#include <gtest/gtest.h>

#include "fake_line.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr std::uint16_t kBase = 0x3F8;
constexpr std::uint16_t kThr = kBase + 0, kIer = kBase + 1, kIirPort = kBase + 2, kLcrPort = kBase + 3,
                        kMcrPort = kBase + 4, kLsrPort = kBase + 5, kMsrPort = kBase + 6, kScrPort = kBase + 7;

class UartTest : public testing::Test {
protected:
    UartTest() : uart(m.install_uart(0, &line)) {
        line.set_clock(m.clock());
        m.cli();  // no handlers here
    }
    void program_divisor(std::uint16_t divisor, std::uint8_t lcr = 0x03) {
        m.outb(kLcrPort, 0x80);
        m.outb(kThr, static_cast<std::uint8_t>(divisor & 0xFF));
        m.outb(kIer, static_cast<std::uint8_t>(divisor >> 8));
        m.outb(kLcrPort, lcr);
    }
    // Moves virtual time on by `us` and runs what became due.
    void wait(Micros us) {
        m.clock().advance_to(m.now() + us);
        m.interrupt_point();
    }
    test::FakeLine line;
    Machine m;
    Uart& uart;
};

TEST_F(UartTest, DivisorLatchSharesOffsetsZeroAndOne) {
    m.outb(kIer, 0x05);
    program_divisor(0x0180);
    EXPECT_EQ(uart.divisor(), 0x0180);
    EXPECT_EQ(m.inb(kIer), 0x05);  // IER kept apart from the divisor's high byte
    m.outb(kLcrPort, 0x83);
    EXPECT_EQ(m.inb(kThr), 0x80);
    EXPECT_EQ(m.inb(kIer), 0x01);
    m.outb(kLcrPort, 0x03);
    EXPECT_EQ(m.inb(kLcrPort), 0x03);
    m.outb(kScrPort, 0x5A);
    EXPECT_EQ(m.inb(kScrPort), 0x5A);
}

TEST_F(UartTest, LineControlBitsReadBackAsWritten) {
    // A UART is found by setting and clearing the divisor-latch bit and reading it back.
    m.outb(kLcrPort, 0x80);
    EXPECT_EQ(m.inb(kLcrPort) & 0x80, 0x80);
    m.outb(kLcrPort, 0x00);
    EXPECT_EQ(m.inb(kLcrPort) & 0x80, 0x00);
    EXPECT_EQ(m.inb(0x2F8 + 3), 0xFF);  // no UART at COM2: unclaimed ports float high
}

struct FormatCase {
    std::uint16_t divisor;
    std::uint8_t lcr;
    LineFormat expected;
    Micros char_time;
};

class UartFormat : public UartTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(UartFormat, SpeedAndFrameReachTheLineWhenTheLatchCloses) {
    const FormatCase& c = GetParam();
    program_divisor(7, 0x07);  // a format no case uses
    line.formats.clear();
    m.outb(kLcrPort, 0x80);
    m.outb(kIer, static_cast<std::uint8_t>(c.divisor >> 8));
    m.outb(kThr, static_cast<std::uint8_t>(c.divisor & 0xFF));
    EXPECT_TRUE(line.formats.empty()) << "a half-written divisor reached the line";
    m.outb(kLcrPort, c.lcr);
    ASSERT_EQ(line.formats.size(), 1u);
    EXPECT_EQ(line.formats.back(), c.expected);
    EXPECT_EQ(c.expected.char_time(), c.char_time);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UartFormat,
    testing::Values(FormatCase{96, 0x03, {1200, 8, 'N', 1}, 8333}, FormatCase{12, 0x03, {9600, 8, 'N', 1}, 1041},
                    FormatCase{6, 0x03, {19200, 8, 'N', 1}, 520}, FormatCase{3, 0x03, {38400, 8, 'N', 1}, 260},
                    FormatCase{1, 0x03, {115200, 8, 'N', 1}, 86}, FormatCase{12, 0x1A, {9600, 7, 'E', 1}, 1041},
                    FormatCase{12, 0x0E, {9600, 7, 'O', 2}, 1145}, FormatCase{12, 0x3B, {9600, 8, 'S', 1}, 1145},
                    FormatCase{12, 0x2B, {9600, 8, 'M', 1}, 1145}, FormatCase{384, 0x00, {300, 5, 'N', 1}, 23333}));

// Which identification wins when several conditions are present.
struct IirCase {
    std::uint8_t ier;
    bool line_error, data, thre, modem_delta;
    std::uint8_t iir;
};

class UartIir : public UartTest, public testing::WithParamInterface<IirCase> {};

TEST_P(UartIir, HighestPriorityEnabledConditionIsReported) {
    const IirCase& c = GetParam();
    m.outb(kIer, 0x00);
    m.inb(kMsrPort);
    if (c.data || c.line_error) line.send('A', c.line_error);
    if (c.modem_delta) line.set_inputs({.cts = true});
    if (c.thre) m.outb(kIer, 0x02);  // enabling the THRE interrupt with THR empty raises it
    m.outb(kIer, c.ier);
    EXPECT_EQ(uart.pending_interrupt(), c.iir);
    EXPECT_EQ(m.inb(kIirPort), c.iir);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UartIir,
    testing::Values(IirCase{0x0F, true, true, true, true, 0x06}, IirCase{0x0B, true, true, true, true, 0x04},
                    IirCase{0x0A, false, false, true, true, 0x02}, IirCase{0x08, false, false, false, true, 0x00},
                    IirCase{0x08, true, true, false, false, 0x01},  // nothing enabled is pending
                    IirCase{0x05, false, true, false, false, 0x04}, IirCase{0x04, true, true, false, false, 0x06},
                    IirCase{0x01, true, true, false, false, 0x04},  // error present, only data enabled
                    IirCase{0x00, true, true, true, true, 0x01}, IirCase{0x0D, false, false, false, false, 0x01}));

TEST_F(UartTest, ReadingTheSourceClearsEachCondition) {
    m.outb(kIer, 0x0F);
    line.send('A', true);
    line.set_inputs({.dsr = true});
    EXPECT_EQ(m.inb(kIirPort), 0x06);
    EXPECT_EQ(m.inb(kLsrPort) & 0x09, 0x09);  // data ready and framing error
    EXPECT_EQ(m.inb(kLsrPort) & 0x1E, 0x00);  // error bits cleared by the read
    EXPECT_EQ(m.inb(kIirPort), 0x04);
    EXPECT_EQ(m.inb(kThr), 'A');
    EXPECT_EQ(m.inb(kIirPort), 0x02);  // THRE: raised when it was enabled
    EXPECT_EQ(m.inb(kIirPort), 0x00);  // ... and cleared by reading IIR
    EXPECT_EQ(m.inb(kMsrPort), 0x22);  // DSR and its delta
    EXPECT_EQ(m.inb(kIirPort), 0x01);
}

TEST_F(UartTest, OverrunWhenAByteArrivesWithTheBufferStillFull) {
    line.send('1');
    line.send('2');
    std::uint8_t lsr = m.inb(kLsrPort);
    EXPECT_EQ(lsr & 0x03, 0x03);
    EXPECT_EQ(m.inb(kThr), '2');
    EXPECT_EQ(m.inb(kLsrPort) & 0x03, 0x00);
}

TEST_F(UartTest, ModemStatusLinesAndDeltas) {
    m.inb(kMsrPort);
    line.set_inputs({.cts = true, .dsr = true, .ri = true, .dcd = true});
    EXPECT_EQ(m.inb(kMsrPort), 0xFB);  // lines 4-7 and deltas CTS, DSR, DCD; RI's delta is its trailing edge
    EXPECT_EQ(m.inb(kMsrPort), 0xF0);
    line.set_inputs({.cts = false, .dsr = true, .ri = false, .dcd = true});
    EXPECT_EQ(m.inb(kMsrPort), 0xA5);  // DSR, DCD; delta CTS; trailing-edge RI
}

TEST_F(UartTest, ModemControlDrivesTheLine) {
    m.outb(kMcrPort, 0x08);
    EXPECT_FALSE(line.dtr);
    EXPECT_FALSE(line.rts);
    m.outb(kMcrPort, 0x0B);
    EXPECT_TRUE(line.dtr);
    EXPECT_TRUE(line.rts);
    EXPECT_EQ(m.inb(kMcrPort), 0x0B);
    m.outb(kMcrPort, 0x09);
    EXPECT_TRUE(line.dtr);
    EXPECT_FALSE(line.rts);
}

// The IRQ line is up only when a condition is pending, enabled, and OUT2 is set.
struct GateCase {
    std::uint8_t ier;
    std::uint8_t mcr;
    bool data;
    bool irq;
};

class UartGate : public UartTest, public testing::WithParamInterface<GateCase> {};

TEST_P(UartGate, Out2AndIerGateTheIrq) {
    const GateCase& c = GetParam();
    m.outb(kMcrPort, c.mcr);
    m.outb(kIer, c.ier);
    if (c.data) line.send('x');
    EXPECT_EQ((m.pic().requests() >> 4) & 1, c.irq ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, UartGate,
                         testing::Values(GateCase{0x01, 0x08, true, true}, GateCase{0x01, 0x0B, true, true},
                                         GateCase{0x01, 0x03, true, false},    // no OUT2
                                         GateCase{0x00, 0x08, true, false},    // not enabled
                                         GateCase{0x01, 0x08, false, false},   // nothing pending
                                         GateCase{0x04, 0x08, true, false},    // only line status enabled, no error
                                         GateCase{0x01, 0x18, true, false}));  // loopback keeps OUT2 inside the chip

TEST_F(UartTest, IrqFallsWhenTheConditionIsCleared) {
    m.outb(kMcrPort, 0x08);
    m.outb(kIer, 0x01);
    line.send('x');
    EXPECT_TRUE(m.pic().requests() & 0x10);
    m.inb(kThr);
    EXPECT_FALSE(m.pic().requests() & 0x10);
}

TEST_F(UartTest, TransmissionIsPacedAtTheProgrammedSpeed) {
    program_divisor(12);
    EXPECT_EQ(m.inb(kLsrPort) & 0x60, 0x60);
    Micros t0 = m.now();
    m.outb(kThr, 'a');
    EXPECT_EQ(m.inb(kLsrPort) & 0x60, 0x20);  // in the shift register: THR free, not empty
    m.outb(kThr, 'b');
    EXPECT_EQ(m.inb(kLsrPort) & 0x60, 0x00);  // both busy
    wait(1040);
    EXPECT_TRUE(line.sent.empty());
    wait(1);
    ASSERT_EQ(line.sent.size(), 1u);
    EXPECT_EQ(line.sent[0], std::make_pair(t0 + 1041, std::uint8_t{'a'}));
    EXPECT_EQ(m.inb(kLsrPort) & 0x60, 0x20);
    wait(1041);
    ASSERT_EQ(line.sent.size(), 2u);
    EXPECT_EQ(line.sent[1], std::make_pair(t0 + 2082, std::uint8_t{'b'}));
    EXPECT_EQ(m.inb(kLsrPort) & 0x60, 0x60);
}

// A host port paces the wire itself: each character is handed over as it starts, up to a
// FIFO's worth ahead, then half a FIFO at a time; every byte once, in order, and the whole
// never faster than the wire. Loopback still goes through the shift register.
TEST_F(UartTest, OnALineThatPacesItselfTheUartRunsAFifoAhead) {
    line.self_paced = true;
    program_divisor(12);  // 9600 baud: 1041 us a character
    const Micros t0 = m.now(), ct = 1041;
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kFifo = 512;  // a whole frame of the links, written in one go
    for (std::size_t i = 0; i < kFifo + 300; ++i) bytes.push_back(static_cast<std::uint8_t>('A' + i % 26));
    std::size_t next = 0;
    while (next < bytes.size() || (m.inb(kLsrPort) & 0x40) == 0) {
        if (next < bytes.size() && (m.inb(kLsrPort) & 0x20)) m.outb(kThr, bytes[next++]);
        else m.idle();
    }
    ASSERT_EQ(line.sent.size(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(line.sent[i].second, bytes[i]) << i;
    // The first FIFO's worth (and the one in the shift register) at once, then a batch each
    // time half of it has gone.
    EXPECT_EQ(line.sent[kFifo].first, t0);
    EXPECT_EQ(line.sent[kFifo + 1].first, t0 + static_cast<Micros>(kFifo / 2 + 1) * ct);
    EXPECT_EQ(line.sent[kFifo + 1 + kFifo / 2].first, line.sent[kFifo + 1].first);
    EXPECT_GT(line.sent[kFifo + 2 + kFifo / 2].first, line.sent[kFifo + 1].first);
    // Handed over no earlier than the wire can take them, less the FIFO's lead.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_GE(line.sent[i].first, t0 + (static_cast<Micros>(i) - static_cast<Micros>(kFifo)) * ct) << i;

    line.sent.clear();
    m.outb(kMcrPort, 0x10);  // loopback: nothing reaches the line
    m.outb(kThr, 'z');
    while ((m.inb(kLsrPort) & 0x01) == 0) m.idle();
    EXPECT_EQ(m.inb(kThr), 'z');
    EXPECT_TRUE(line.sent.empty());
}

TEST_F(UartTest, FiveDataBitsMaskTheReceivedByte) {
    program_divisor(12, 0x00);
    line.send(0xFF);
    EXPECT_EQ(m.inb(kThr), 0x1F);
}

TEST_F(UartTest, LoopbackFeedsTransmitterToReceiverAndOutputsToInputs) {
    program_divisor(3);
    line.set_inputs({.cts = true, .dsr = true});
    m.outb(kMcrPort, 0x10 | 0x01);            // loopback, DTR
    EXPECT_FALSE(line.dtr);                   // outputs held inactive on the cable
    EXPECT_EQ(m.inb(kMsrPort) & 0xF0, 0x20);  // DSR follows our DTR, not the cable
    m.outb(kThr, 0x42);
    wait(260);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(m.inb(kLsrPort) & 0x01, 0x01);
    EXPECT_EQ(m.inb(kThr), 0x42);
    line.send('z');  // the cable is not heard in loopback
    EXPECT_EQ(m.inb(kLsrPort) & 0x01, 0x00);
    m.outb(kMcrPort, 0x00);
    EXPECT_EQ(m.inb(kMsrPort) & 0xF0, 0x30);  // back to the cable's CTS and DSR
}

TEST_F(UartTest, UnpluggedUartSendsIntoNothing) {
    uart.plug(nullptr);
    EXPECT_EQ(line.sink(), nullptr);
    EXPECT_EQ(m.inb(kMsrPort) & 0xF0, 0x00);
    m.outb(kThr, 'q');
    wait(2000);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(m.inb(kLsrPort) & 0x60, 0x60);
}

TEST(UartPorts, TheFourComPortsAndTheirClaims) {
    Machine m;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.inb(static_cast<std::uint16_t>(kComPorts[i].base + 3)), 0xFF);
        Uart& u = m.install_uart(i, nullptr);
        EXPECT_EQ(u.base(), kComPorts[i].base);
        EXPECT_EQ(u.irq(), i % 2 == 0 ? 4 : 3);
        EXPECT_EQ(m.inb(static_cast<std::uint16_t>(kComPorts[i].base + 3)), 0x03);
    }
    m.install_uart(1, nullptr);  // replacing one frees its ports first
    EXPECT_EQ(m.uart(1)->base(), 0x2F8);
}

}  // namespace
}  // namespace pc
