// The null-modem cable: byte timing at the line's speed, crossed modem lines, garbling on a
// speed or format mismatch, seeded faults; and a peer core run on its far end.
#include "pc/null_modem.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/peer.h"

namespace pc {
namespace {

// Records what reaches one end.
struct Recorder final : SerialSink {
    Recorder(const Clock& c) : clock(c) {}
    void receive_byte(std::uint8_t byte, bool fe) override {
        bytes.push_back(byte);
        times.push_back(clock.now());
        framing.push_back(fe);
    }
    void modem_inputs_changed(ModemInputs in) override { inputs.push_back(in); }
    const Clock& clock;
    std::vector<std::uint8_t> bytes;
    std::vector<Micros> times;
    std::vector<bool> framing;
    std::vector<ModemInputs> inputs;
};

void run_until(Machine& m, Micros t) {
    while (m.now() < t) m.idle();
}

void program(Machine& m, std::uint16_t divisor) {
    m.outb(0x3FB, 0x80);
    m.outw(0x3F8, divisor);
    m.outb(0x3FB, 0x03);
}

struct SpeedCase {
    std::uint16_t divisor;
    Micros byte_time;
};

class CableTiming : public testing::TestWithParam<SpeedCase> {};

TEST_P(CableTiming, UartBytesArriveOneCharacterTimeApart) {
    Machine m;
    NullModem& cable = m.adopt(std::make_unique<NullModem>(m.scheduler(), m.clock()));
    Recorder far(m.clock());
    cable.b().attach(&far);
    m.install_uart(0, &cable.a());
    program(m, GetParam().divisor);
    LineFormat fmt{115200u / GetParam().divisor, 8, 'N', 1};
    cable.b().set_format(fmt);
    ASSERT_EQ(fmt.char_time(), GetParam().byte_time);
    Micros t0 = m.now();
    for (char c : std::string("GPS")) {
        while ((m.inb(0x3FD) & 0x20) == 0) m.idle();  // wait for the holding register
        m.outb(0x3F8, static_cast<std::uint8_t>(c));
    }
    run_until(m, t0 + 4 * GetParam().byte_time);
    EXPECT_EQ(std::string(far.bytes.begin(), far.bytes.end()), "GPS");
    ASSERT_EQ(far.times.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(far.times[i], t0 + (i + 1) * GetParam().byte_time) << i;
    cable.b().attach(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Speeds, CableTiming, testing::Values(SpeedCase{12, 1041}, SpeedCase{3, 260}));

TEST(Cable, ModemLinesAreCrossed) {
    Machine m;
    NullModem cable(m.scheduler(), m.clock());
    Recorder ra(m.clock()), rb(m.clock());
    cable.a().attach(&ra);
    cable.b().attach(&rb);
    cable.a().set_modem_outputs(true, false);
    EXPECT_EQ(cable.b().modem_inputs(), (ModemInputs{.cts = false, .dsr = true, .ri = false, .dcd = true}));
    cable.a().set_modem_outputs(true, true);
    EXPECT_EQ(cable.b().modem_inputs(), (ModemInputs{.cts = true, .dsr = true, .ri = false, .dcd = true}));
    cable.a().set_modem_outputs(true, true);  // no change, no news
    ASSERT_EQ(rb.inputs.size(), 2u);
    EXPECT_TRUE(rb.inputs.back().cts);
    EXPECT_EQ(cable.a().modem_inputs(), ModemInputs{});
    cable.b().set_modem_outputs(false, true);
    EXPECT_EQ(cable.a().modem_inputs(), (ModemInputs{.cts = true}));
    EXPECT_EQ(ra.inputs.size(), 1u);
}

// What a receiver at one format reads from a sender at another.
struct GarbleCase {
    LineFormat tx, rx;
    std::uint8_t in, out;
    bool framing_error;
};

class Garbling : public testing::TestWithParam<GarbleCase> {};

TEST_P(Garbling, ReceiverSamplesTheSendersWaveformAtItsOwnBitCentres) {
    const GarbleCase& c = GetParam();
    bool fe = false;
    EXPECT_EQ(sample_mismatched(c.in, c.tx, c.rx, fe), c.out);
    EXPECT_EQ(fe, c.framing_error);
}

constexpr LineFormat k9600{9600, 8, 'N', 1}, k19200{19200, 8, 'N', 1}, k9600e{9600, 8, 'E', 1},
    k9600_7{9600, 7, 'N', 1};

INSTANTIATE_TEST_SUITE_P(
    Table, Garbling,
    testing::Values(GarbleCase{k9600, k9600, 0xA5, 0xA5, false},
                    // A receiver twice as fast sees each sender bit twice and the start bit once.
                    GarbleCase{k9600, k19200, 0xFF, 0xFE, false}, GarbleCase{k9600, k19200, 0x00, 0x00, true},
                    // A receiver half as fast sees every other bit, then the idle line.
                    GarbleCase{k19200, k9600, 0x00, 0xF8, false}, GarbleCase{k19200, k9600, 0x55, 0xFF, false},
                    // Parity where none is expected lands on the stop bit.
                    GarbleCase{k9600e, k9600, 0x03, 0x03, true}, GarbleCase{k9600e, k9600, 0x01, 0x01, false},
                    GarbleCase{k9600, k9600e, 0x03, 0x03, false},
                    // Seven data bits: the eighth is taken for the stop bit.
                    GarbleCase{k9600, k9600_7, 0xC1, 0x41, false}, GarbleCase{k9600, k9600_7, 0x41, 0x41, true}));

TEST(Cable, SpeedMismatchGarblesBytesBetweenUartAndFarEnd) {
    Machine m;
    NullModem& cable = m.adopt(std::make_unique<NullModem>(m.scheduler(), m.clock()));
    Recorder far(m.clock());
    cable.b().attach(&far);
    cable.b().set_format(k9600);
    m.install_uart(0, &cable.a());
    program(m, 6);  // 19200 at our end
    m.outb(0x3F8, 0x55);
    run_until(m, m.now() + 2000);
    ASSERT_EQ(far.bytes.size(), 1u);
    EXPECT_EQ(far.bytes[0], 0xFF);
    EXPECT_EQ(cable.counters().garbled, 1u);
    program(m, 12);  // now they agree
    m.outb(0x3F8, 0x55);
    run_until(m, m.now() + 2000);
    ASSERT_EQ(far.bytes.size(), 2u);
    EXPECT_EQ(far.bytes[1], 0x55);
    EXPECT_EQ(cable.counters().garbled, 1u);
    cable.b().attach(nullptr);
}

// Sends 0..255 four times from a to b, one byte every 1041 us; returns what arrived.
std::vector<std::uint8_t> send_through(const FaultSettings& f, NullModem::Counters* counters = nullptr,
                                       std::vector<Micros>* times = nullptr) {
    Machine m;
    NullModem cable(m.scheduler(), m.clock(), f);
    Recorder far(m.clock());
    cable.b().attach(&far);
    for (int i = 0; i < 1024; ++i) {
        m.scheduler().schedule_at(i * 1041, [&cable, i] { cable.a().transmit(static_cast<std::uint8_t>(i)); });
    }
    run_until(m, 1100 * 1041 + f.max_delay);
    if (counters) *counters = cable.counters();
    if (times) *times = far.times;
    return far.bytes;
}

TEST(CableFaults, SameSeedSameFaultsOtherSeedOthers) {
    FaultSettings f{.drop = 0.05, .corrupt = 0.05, .delay = 0.05, .max_delay = 5000, .seed = 42};
    NullModem::Counters c1, c2;
    auto first = send_through(f, &c1);
    auto again = send_through(f, &c2);
    EXPECT_EQ(first, again);
    EXPECT_EQ(c1.dropped, c2.dropped);
    EXPECT_EQ(c1.sent, 1024u);
    EXPECT_EQ(first.size(), 1024u - c1.dropped);
    // About 5 % each of 1024.
    for (auto n : {c1.dropped, c1.corrupted, c1.delayed}) {
        EXPECT_GT(n, 20u);
        EXPECT_LT(n, 100u);
    }
    f.seed = 43;
    EXPECT_NE(send_through(f), first);
}

TEST(CableFaults, CorruptionFlipsExactlyOneBit) {
    NullModem::Counters c;
    auto got = send_through({.corrupt = 0.2, .seed = 7}, &c);
    ASSERT_EQ(got.size(), 1024u);
    std::uint64_t flipped = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        int bits = std::popcount(static_cast<unsigned>(got[i] ^ static_cast<std::uint8_t>(i)));
        EXPECT_LE(bits, 1) << i;
        flipped += bits;
    }
    EXPECT_EQ(flipped, c.corrupted);
    EXPECT_GT(c.corrupted, 0u);
}

TEST(CableFaults, DelayedBytesKeepTheirOrder) {
    NullModem::Counters c;
    std::vector<Micros> times;
    auto got = send_through({.delay = 0.3, .max_delay = 20000, .seed = 3}, &c, &times);
    ASSERT_EQ(got.size(), 1024u);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<std::uint8_t>(i));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_GT(times.back(), 1023 * 1041);  // some byte was held back
    EXPECT_GT(c.delayed, 0u);
}

TEST(CableFaults, DroppedBytesNeverArrive) {
    NullModem::Counters c;
    auto got = send_through({.drop = 1.0}, &c);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(c.dropped, 1024u);
}

// A peer that echoes what it gets, upper-cased, and asks to be woken every 100 ms.
struct EchoCore final : PeerCore {
    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override {
        for (auto b : bytes) {
            got.push_back(static_cast<char>(b));
            std::uint8_t up = static_cast<std::uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
            out().write(std::span<const std::uint8_t>(&up, 1));
        }
        last_ms = now_ms;
    }
    void on_modem_lines(bool dtr, bool rts, std::int64_t) override {
        lines.push_back({dtr, rts});
        out().set_modem_outputs(dtr, dtr);  // raise CTS and DSR once the other end has DTR
    }
    std::optional<std::int64_t> next_wakeup() const override { return next; }
    void on_wakeup(std::int64_t now_ms) override {
        wakeups.push_back(now_ms);
        next = now_ms + 100;
        if (wakeups.size() == 3) next.reset();
    }
    void on_output_drained(std::int64_t) override { ++drained; }
    std::string got;
    std::int64_t last_ms = -1;
    std::vector<std::pair<bool, bool>> lines;
    std::optional<std::int64_t> next = 50;
    std::vector<std::int64_t> wakeups;
    int drained = 0;
};

TEST(InProcessPeer, PacedOutputLinesAndWakeups) {
    Machine m;
    NullModem& cable = m.adopt(std::make_unique<NullModem>(m.scheduler(), m.clock()));
    EchoCore core;
    m.adopt(std::make_unique<InProcessPeer>(m.scheduler(), m.clock(), cable.b(), core));
    Recorder ours(m.clock());
    cable.a().attach(&ours);
    cable.a().set_format(k9600);

    cable.a().set_modem_outputs(true, false);
    ASSERT_EQ(core.lines.size(), 1u);
    EXPECT_EQ(core.lines[0], std::make_pair(true, false));
    EXPECT_EQ(cable.a().modem_inputs(), (ModemInputs{.cts = true, .dsr = true, .ri = false, .dcd = true}));

    for (char c : std::string("ok!")) cable.a().transmit(static_cast<std::uint8_t>(c));
    run_until(m, 400 * kMicrosPerMs);
    EXPECT_EQ(core.got, "ok!");
    EXPECT_EQ(std::string(ours.bytes.begin(), ours.bytes.end()), "OK!");
    // The replies leave one character time apart, the first one character after the echo.
    ASSERT_EQ(ours.times.size(), 3u);
    EXPECT_EQ(ours.times[0], 1041);
    EXPECT_EQ(ours.times[1], 2082);
    EXPECT_EQ(ours.times[2], 3123);
    EXPECT_EQ(core.drained, 1);
    EXPECT_EQ(core.wakeups, (std::vector<std::int64_t>{50, 150, 250}));
    cable.a().attach(nullptr);
}

TEST(InProcessPeer, CoreThatKeepsAskingForNowCannotHoldTheClock) {
    struct Spinner final : PeerCore {
        void on_bytes(std::span<const std::uint8_t>, std::int64_t) override {}
        void on_modem_lines(bool, bool, std::int64_t) override {}
        std::optional<std::int64_t> next_wakeup() const override { return 0; }
        void on_wakeup(std::int64_t) override { ++wakes; }
        int wakes = 0;
    } core;
    Machine m;
    NullModem cable(m.scheduler(), m.clock());
    InProcessPeer peer(m.scheduler(), m.clock(), cable.b(), core);
    run_until(m, 10 * kMicrosPerMs);
    EXPECT_GE(core.wakes, 10);
    EXPECT_LE(core.wakes, 12);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// A program that changes speed right after its last write (closing the port) must not garble
// the character still in the shift register.
TEST(Cable, CharacterInFlightGoesOutAtTheSpeedItStartedWith) {
    Machine m;
    NullModem& cable = m.adopt(std::make_unique<NullModem>(m.scheduler(), m.clock()));
    Recorder far(m.clock());
    cable.b().attach(&far);
    cable.b().set_format({38400, 8, 'N', 1});
    m.install_uart(0, &cable.a());
    program(m, 3);
    m.outb(0x3F8, 0x06);
    m.outb(0x3F8, 0x15);  // waits in the holding register
    program(m, 12);       // back to 9600 while 0x06 is on the wire
    run_until(m, m.now() + 5000);
    ASSERT_EQ(far.bytes.size(), 2u);
    EXPECT_EQ(far.bytes[0], 0x06);
    EXPECT_EQ(far.times[0], 260);
    EXPECT_EQ(cable.counters().garbled, 1u);  // the second went at 9600
    EXPECT_EQ(far.times[1], 260 + 1041);
    cable.b().attach(nullptr);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// Sends `stream` at its first wake-up, then `fresh` on its second.
struct TwoBurstCore final : PeerCore {
    void on_bytes(std::span<const std::uint8_t>, std::int64_t) override {}
    void on_modem_lines(bool, bool, std::int64_t) override {}
    std::optional<std::int64_t> next_wakeup() const override { return next; }
    void on_wakeup(std::int64_t) override {
        const std::string& s = sent++ == 0 ? stream : fresh;
        out().write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
        next.reset();
    }
    std::string stream = std::string(100, 'x'), fresh = "A";
    std::optional<std::int64_t> next = 10;
    int sent = 0;
};

TEST(StaleInput, DiscardWaitsUntilTheLineFallsQuiet) {
    Machine m;
    NullModem& cable = m.adopt(std::make_unique<NullModem>(m.scheduler(), m.clock()));
    TwoBurstCore core;
    InProcessPeer& peer = m.adopt(std::make_unique<InProcessPeer>(m.scheduler(), m.clock(), cable.b(), core));
    m.install_uart(0, &cable.a());
    program(m, 12);                   // 9600 baud, as the peer
    run_until(m, 30 * kMicrosPerMs);  // the stream is under way: about 100 ms of it
    m.discard_input(0x3F8);
    EXPECT_GE(m.now(), 110 * kMicrosPerMs) << "waited for the stream's end";
    EXPECT_LT(m.now(), 200 * kMicrosPerMs);
    EXPECT_EQ(m.inb(0x3FD) & 0x01, 0) << "nothing of it is left";
    core.next = m.now() / kMicrosPerMs + 1;
    peer.reschedule();
    while (!(m.inb(0x3FD) & 0x01) && m.now() < kMicrosPerSecond) m.idle();
    EXPECT_EQ(m.inb(0x3F8), 'A');
    // On a quiet line it returns at once.
    run_until(m, m.now() + 50 * kMicrosPerMs);
    const Micros before = m.now();
    m.discard_input(0x3F8);
    EXPECT_EQ(m.now(), before);
}

}  // namespace
}  // namespace pc
