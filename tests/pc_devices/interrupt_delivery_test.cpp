// Interrupt delivery: only with IF, IER, OUT2 and the PIC line unmasked; EOI and priority;
// no nesting; chaining to a saved vector; the cli/sti guard; interrupt points.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "fake_line.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace pc {
namespace {

// A receive driver of the kind both programs install: one byte or condition per interrupt.
struct Driver {
    Driver(Machine& m, int com) : m(m), base(kComPorts[com].base), irq(kComPorts[com].irq) {}
    void install(bool send_eoi = true) {
        saved = m.get_vector(irq_vector(irq));
        m.set_vector(irq_vector(irq), InterruptVector([this, send_eoi] {
                         ++calls;
                         if (m.cpu().interrupts_enabled()) ++entered_with_if;
                         ++depth;
                         max_depth = std::max(max_depth, depth);
                         if (on_entry) on_entry();
                         std::uint8_t iir = m.inb(static_cast<std::uint16_t>(base + 2)) & 7;
                         if (iir == 4) got.push_back(static_cast<char>(m.inb(base)));
                         else if (iir == 6) {
                             m.inb(static_cast<std::uint16_t>(base + 5));
                             ++line_status;
                         }
                         --depth;
                         if (send_eoi) m.outb(0x20, 0x20);
                     }));
    }
    void open(std::uint8_t ier = 0x05, std::uint8_t mcr = 0x08, bool unmask = true) {
        m.outb(static_cast<std::uint16_t>(base + 4), mcr);
        m.outb(static_cast<std::uint16_t>(base + 1), ier);
        if (unmask) m.outb(0x21, static_cast<std::uint8_t>(m.inb(0x21) & ~(1u << irq)));
    }
    Machine& m;
    std::uint16_t base;
    int irq;
    InterruptVector saved;
    std::string got;
    int calls = 0, entered_with_if = 0, depth = 0, max_depth = 0, line_status = 0;
    std::function<void()> on_entry;
};

class Delivery : public testing::TestWithParam<std::tuple<bool, bool, bool, bool>> {};

TEST_P(Delivery, OnlyWithInterruptFlagIerOut2AndUnmasked) {
    auto [iflag, ier, out2, unmasked] = GetParam();
    test::FakeLine line;
    Machine m;
    m.install_uart(0, &line);
    Driver d(m, 0);
    d.install();
    d.open(ier ? 0x01 : 0x00, out2 ? 0x08 : 0x00, unmasked);
    if (!iflag) m.cli();
    line.send('k');
    m.inb(0x3F8 + 5);
    bool all = iflag && ier && out2 && unmasked;
    EXPECT_EQ(d.got, all ? "k" : "");
}

INSTANTIATE_TEST_SUITE_P(AllCombinations, Delivery,
                         testing::Combine(testing::Bool(), testing::Bool(), testing::Bool(), testing::Bool()));

class DeliveryTest : public testing::Test {
protected:
    DeliveryTest() {
        m.install_uart(0, &com1);
        m.install_uart(1, &com2);
    }
    test::FakeLine com1, com2, com3;
    Machine m;
};

TEST_F(DeliveryTest, HandlerRunsWithInterruptsOffAndNeverNests) {
    Driver d(m, 0);
    d.install();
    d.open();
    d.on_entry = [&] {
        if (d.calls == 1) {
            com1.send('2', true);  // overruns '1' and brings a line-status condition
            m.sti();               // even an sti inside a handler does not nest
            m.elapsed_ms();
        }
    };
    com1.send('1');
    m.interrupt_point();
    EXPECT_EQ(d.max_depth, 1);
    EXPECT_EQ(d.entered_with_if, 0);
    EXPECT_TRUE(m.cpu().interrupts_enabled());
    // The first handler saw the line-status condition (it outranks data); the line stayed up
    // after its EOI, so the data came in a second interrupt.
    EXPECT_EQ(d.calls, 2);
    EXPECT_EQ(d.line_status, 1);
    EXPECT_EQ(d.got, "2");
}

TEST_F(DeliveryTest, LevelLineIsDeliveredAgainWhileStillPending) {
    Driver d(m, 0);
    d.install();
    m.cli();
    d.open();
    com1.send('x', true);  // line status (priority 1) and data (priority 2)
    m.sti();
    EXPECT_EQ(d.calls, 2);
    EXPECT_EQ(d.line_status, 1);
    EXPECT_EQ(d.got, "x");
}

TEST_F(DeliveryTest, WithoutEoiTheLineAndLowerOnesStayBlockedButTheTickDoesNot) {
    Driver d1(m, 0), d2(m, 1);
    d1.install(/*send_eoi=*/false);
    d2.install();
    d1.open(0x01);
    d2.open(0x01);
    com1.send('a');
    m.interrupt_point();
    EXPECT_EQ(d1.got, "a");
    EXPECT_EQ(m.pic().in_service(), 0x10);
    com1.send('b');
    com2.send('c');
    m.interrupt_point();
    EXPECT_EQ(d1.got, "a");
    EXPECT_EQ(d2.got, "c");  // IRQ 3 outranks IRQ 4 in service
    std::uint32_t ticks = m.bios_ticks();
    m.idle();
    EXPECT_EQ(m.bios_ticks(), ticks + 1);  // IRQ 0 still comes through
    m.outb(0x20, 0x20);                    // the missing EOI
    m.interrupt_point();
    EXPECT_EQ(d1.got, "ab");
}

TEST_F(DeliveryTest, HigherPriorityIrqIsDeliveredFirst) {
    std::vector<int> order;
    for (int com : {0, 1}) {
        m.set_vector(irq_vector(kComPorts[com].irq), InterruptVector([&, com] {
                         order.push_back(kComPorts[com].irq);
                         m.inb(kComPorts[com].base);
                         m.outb(0x20, 0x20);
                     }));
        Driver(m, com).open(0x01);
    }
    m.cli();
    com1.send('1');
    com2.send('2');
    m.sti();
    EXPECT_EQ(order, (std::vector<int>{3, 4}));
}

TEST_F(DeliveryTest, MaskedLineWaitsUntilUnmasked) {
    Driver d(m, 0);
    d.install();
    d.open(0x01, 0x08, /*unmask=*/false);
    EXPECT_EQ(m.inb(0x21), Pic::kBootMask);
    com1.send('m');
    m.interrupt_point();
    EXPECT_EQ(d.got, "");
    m.outb(0x21, 0xEF);
    m.interrupt_point();
    EXPECT_EQ(d.got, "m");
}

TEST_F(DeliveryTest, InterruptGuardHoldsDeliveryUntilTheScopeEnds) {
    Driver d(m, 0);
    d.install();
    d.open(0x01);
    {
        InterruptGuard outer(m);
        com1.send('g');
        m.inb(0x3F8 + 5);
        { InterruptGuard inner(m); }
        EXPECT_FALSE(m.cpu().interrupts_enabled());  // the inner guard found them off
        EXPECT_EQ(d.got, "");
    }
    EXPECT_TRUE(m.cpu().interrupts_enabled());
    EXPECT_EQ(d.got, "g");
}

// Each platform call is an interrupt point.
TEST_F(DeliveryTest, EveryPlatformCallIsAnInterruptPoint) {
    Driver d(m, 0);
    d.install();
    d.open(0x01);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"inb", [&] { m.inb(0x80); }}, {"outb", [&] { m.outb(0x80, 0); }}, {"elapsed_ms", [&] { m.elapsed_ms(); }},
        {"sti", [&] { m.sti(); }},     {"idle", [&] { m.idle(); }},
    };
    for (const auto& [name, call] : calls) {
        d.got.clear();
        com1.send('p');
        EXPECT_EQ(d.got, "") << name;
        call();
        EXPECT_EQ(d.got, "p") << name;
    }
}

// A driver that shares its IRQ keeps the vector it replaced and passes on what is not its own.
TEST_F(DeliveryTest, SharedIrqChainsToTheSavedVectorAndRestoresIt) {
    m.install_uart(2, &com3);  // COM3: also IRQ 4
    Driver first(m, 0);
    first.install();
    first.open(0x01);
    Driver(m, 2).open(0x01);
    InterruptVector saved = m.get_vector(0x0C);
    std::string mine;
    m.set_vector(0x0C, InterruptVector([&] {
                     if (m.inb(0x3E8 + 2) & 1) {  // nothing pending here: the previous handler's business
                         saved();
                         return;
                     }
                     while (!(m.inb(0x3E8 + 2) & 1)) mine.push_back(static_cast<char>(m.inb(0x3E8)));
                     m.outb(0x20, 0x20);
                 }));
    com1.send('1');
    m.interrupt_point();
    com3.send('3');
    m.interrupt_point();
    EXPECT_EQ(first.got, "1");
    EXPECT_EQ(mine, "3");
    EXPECT_EQ(m.pic().in_service(), 0);
    m.set_vector(0x0C, saved);
    EXPECT_TRUE(m.get_vector(0x0C) == saved);
    com3.send('x');  // COM3's condition now stays up, but the line still shares with COM1
    com1.send('y');
    m.interrupt_point();
    EXPECT_EQ(first.got, "1y");
}

// Nobody installed a handler for IRQ 4, so the BIOS default acknowledges; it never reads the
// byte, so the line stays up, yet each interrupt point returns.
TEST_F(DeliveryTest, DefaultHandlerAcknowledgesAndAStuckLineDoesNotStopTheProgram) {
    Driver(m, 0).open(0x01);
    com1.send('z');
    int eois = m.pic().eoi_count();
    m.interrupt_point();
    EXPECT_EQ(m.pic().in_service(), 0);
    EXPECT_GT(m.pic().eoi_count(), eois);
    EXPECT_LE(m.pic().eoi_count(), eois + 64);
}

// A handler that ends the program from the guard's closing sti unwinds to run(); a guard
// left by an exception puts the flag back without delivering.
TEST_F(DeliveryTest, GuardUnderAnExitingHandlerAndUnderUnwinding) {
    m.set_vector(0x0C, InterruptVector([] { terminate_process(9); }));
    Driver(m, 0).open(0x01);
    int status = run(
        m,
        [&](Machine& mm, const std::vector<std::string>&) {
        InterruptGuard guard(mm);
        com1.send('e');
        return 0;
        },
        {});
    EXPECT_EQ(status, 9);
    EXPECT_TRUE(m.cpu().interrupts_enabled());
    EXPECT_EQ(m.pic().in_service(), 0x10);  // the handler never got to its EOI

    int calls = 0;
    m.cli();
    m.outb(0x20, 0x20);
    m.set_vector(0x0C, InterruptVector([&] {
                     ++calls;
                     m.inb(0x3F8);
                     m.outb(0x20, 0x20);
                 }));
    m.cpu().set_interrupt_flag(true);  // without an interrupt point: 'e' is still pending
    try {
        InterruptGuard guard(m);
        throw 1;
    } catch (int) {}
    EXPECT_TRUE(m.cpu().interrupts_enabled());
    EXPECT_EQ(calls, 0);
    m.interrupt_point();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace pc
