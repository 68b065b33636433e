// The receiver link against the simulated receiver over a null modem on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link_fixture.h"
#include "peers/receiver/sim_receiver.h"
#include "quendal/receiver/commands.h"

namespace {

using quendal::CommandHow;
namespace cmd = quendal::cmd;

// Reduced handlers for the multi-sentence replies and a counter for the status sentence.
std::int16_t ident(quendal::Receiver& rx) {
    std::int16_t n = 0, i = 0;
    rx.field_get(0, n);
    rx.field_get(1, i);
    // Field 0 is taken as the total and field 1 as the number of this sentence. With a total of 3,
    // sentences 1 and 2 only set the count and sentence 3 marks the reply as done.
    rx.reply().reply_count = n;
    if (i == n) rx.reply().reply_done = 1;
    return 0;
}
std::int16_t option(quendal::Receiver& rx) {
    // Starts at -1 so that a field that was not read cannot pass for an option number. The numbers
    // are taken to run from 0 to 8, so 8 ends the nine sentences.
    std::int16_t n = -1;
    rx.field_get(0, n);
    rx.reply().reply_count = 9;
    if (n == 8) rx.reply().reply_done = 1;
    return 0;
}
int g_status_count = 0;  // reset by each test that reads it
std::int16_t status(quendal::Receiver& rx) {
    ++g_status_count;
    rx.state().last_status_ms = rx.machine().elapsed_ms();
    return 0;
}
// SimLink sets this table in place of the receiver's own routes. It has static storage, so it
// outlives the links that use it.
const quendal::SentenceRoute kRoutes[] = {
    {"IDENT", 4, 'I', 2, 'D', 0, quendal::SentenceKind::kIdent, ident, true},
    {"OPTION", 3, 'O', 4, 'I', 0, quendal::SentenceKind::kOption, option, true},
    {"UBS", 10, 'U', 2, 'B', 0, quendal::SentenceKind::kStatus, status, false},
};

// A command of the catalogue filled with sample values.
std::string sample(const char* f) {
    using quendal::command_text;
    // Compares the text, not the pointer, so the result does not depend on whether equal literals
    // share one address.
    auto is = [f](const char* g) { return std::strcmp(f, g) == 0; };
    // The arguments must match the placeholders of the format in number and type. A format that
    // needs anything but one integer must therefore have its own line before the general case at
    // the end.
    if (is(cmd::kZdaSetStartup)) return command_text(cmd::kZdaSetStartup, "120000.00", 9, 10, 2000, 0);
    if (is(cmd::kZdaSetZone)) return command_text(cmd::kZdaSetZone, "120000.00", 9, 10, 2000, 1, 0);
    if (is(cmd::kZdaSetDate)) return command_text(cmd::kZdaSetDate, "120000.00", "09,10,2000", 1, 0);
    if (is(cmd::kDgpsStationSet)) return command_text(cmd::kDgpsStationSet, 5, 444550000.0, 4800, "GN");
    if (is(cmd::kPrefllSet)) return command_text(cmd::kPrefllSet, 4716.5, 'N', 12.25, 'E', 100.0);
    if (is(cmd::kAltiSet)) return command_text(cmd::kAltiSet, 123.456);
    if (is(cmd::kOutmesPort)) return command_text(cmd::kOutmesPort, 1, 'A', 1, 10);
    if (is(cmd::kDgpsModeStation)) return command_text(cmd::kDgpsModeStation, 5, 5);
    if (is(cmd::kFixmodSet)) return command_text(cmd::kFixmodSet, 6, 5);
    if (is(cmd::kOutmes)) return command_text(cmd::kOutmes, 3, 1);
    // Must come after the exact test for kOutmes, which would otherwise be caught here if it
    // contains the same text.
    if (std::strstr(f, "OUTMES,%u")) return command_text(f, 3u, -1);  // programming rows
    if (is(cmd::kDgpsStationQuery)) return command_text(cmd::kDgpsStationQuery, 5);
    // The general case: a single integer placeholder, filled with 1.
    if (std::strchr(f, '%')) return command_text(f, 1);
    return f;
}

// The simulator takes the place of the scripted far end, so `script` stays null and feed() cannot
// be used here. The tests own the simulator and declare it before the link, so it is destroyed
// after it.
struct SimLink : qtest::Link {
    explicit SimLink(peers::receiver::SimReceiver* s) : qtest::Link(s), sim(*s) {
        rx->set_routes(kRoutes);
        open();
    }
    peers::receiver::SimReceiver& sim;
};

std::unique_ptr<peers::receiver::SimReceiver> make_sim(peers::receiver::SimConfig c = {}) {
    // Overrides whatever delay the caller put in the config; the other settings are kept.
    c.reply_delay_ms = 20;
    return std::make_unique<peers::receiver::SimReceiver>(c);
}

TEST(AgainstSimulator, EveryQueryOfTheCatalogueIsAnswered) {
    auto sim = make_sim();
    SimLink link(sim.get());
    int queries = 0;
    for (const auto& e : quendal::kCommandCatalogue) {
        const std::string text = sample(e.format);
        // Only entries that expect an answer are tried; the rest of the catalogue is sent in the
        // next test.
        if (e.how == CommandHow::kWait) {
            const std::int32_t t0 = link.machine.elapsed_ms();
            EXPECT_EQ(link.rx->exchange(text, e.reply), 0) << text;
            EXPECT_LT(link.machine.elapsed_ms() - t0, 15000) << text;
            ++queries;
        } else if (e.how == CommandHow::kMulti) {
            EXPECT_EQ(link.rx->exchange_multi(text), 0) << text;
            ++queries;
        }
    }
    // Guards the loop itself: an entry that lost its kind would be skipped without an error.
    // Adding a query to the catalogue means changing this number.
    EXPECT_EQ(queries, 16);
}

TEST(AgainstSimulator, RecordShowsEveryCommandFramedWithItsChecksum) {
    auto sim = make_sim();
    SimLink link(sim.get());
    std::vector<std::string> texts;
    for (const auto& e : quendal::kCommandCatalogue) {
        if (e.format == cmd::kPwoff) continue;  // sent last: the receiver goes off
        texts.push_back(sample(e.format));
        // The two calls report success differently: send_sentence_warn with 1, send_sentence with
        // 0.
        if (e.how == CommandHow::kWarn) EXPECT_EQ(link.rx->send_sentence_warn(texts.back()), 1);
        else EXPECT_EQ(link.rx->send_sentence(texts.back()), 0);
        // Gives each command time to arrive before the next, which the strictly rising times
        // checked below need.
        link.run_ms(50);
    }
    texts.push_back(cmd::kPwoff);
    EXPECT_EQ(link.rx->send_sentence(cmd::kPwoff), 0);
    link.run_ms(200);

    const auto& got = link.sim.received();
    // Must stop the test on a mismatch, because the loop indexes both lists together.
    ASSERT_EQ(got.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto framed = quendal::frame_sentence(texts[i]);
        ASSERT_TRUE(framed);
        // The record keeps the framed line without its CR LF, while body is the command text
        // alone.
        EXPECT_EQ(got[i].text + "\r\n", *framed);
        EXPECT_EQ(got[i].body, texts[i]);
        EXPECT_TRUE(got[i].has_checksum && got[i].checksum_ok) << texts[i];
        EXPECT_TRUE(got[i].acted) << texts[i];
        if (i) {
            EXPECT_GT(got[i].time_ms, got[i - 1].time_ms);
        }
    }
    EXPECT_FALSE(link.sim.powered());
}

TEST(AgainstSimulator, StatusArrivesEverySecondOnceSwitchedOn) {
    auto sim = make_sim();
    SimLink link(sim.get());
    g_status_count = 0;
    for (int i = 0; i < 100; ++i) {
        link.rx->receiver_poll();
        link.machine.idle();
    }
    EXPECT_EQ(g_status_count, 0);  // not before its output message is on
    ASSERT_EQ(link.rx->send_outmes(3, 1), 0);
    // Counting starts at the command, so the wait for the first status is measured as a gap too.
    std::int32_t last = link.machine.elapsed_ms();
    const std::int32_t end = last + 10000;
    std::int32_t longest = 0;
    while (link.machine.elapsed_ms() < end) {
        const int before = g_status_count;
        link.rx->receiver_poll();
        if (g_status_count != before) {
            // A gap is measured only when a status arrives. Silence at the end of the ten seconds
            // would not show here, but it would lower the count checked below.
            longest = std::max(longest, link.machine.elapsed_ms() - last);
            last = link.machine.elapsed_ms();
        }
        link.machine.idle();
    }
    // One less than ten, since the first may come up to a second after the command and the last
    // may fall just outside the window.
    EXPECT_GE(g_status_count, 9);
    EXPECT_LE(longest, 1100);

    // OUTOFF stops it, OUTON resumes it.
    ASSERT_EQ(link.rx->send_sentence(cmd::kOutoff), 0);
    // Sentences sent before OUTOFF took effect may still be on the way. They are read out first
    // and the counter is cleared after them, or they would be counted as sent while off.
    link.run_ms(200);
    while (link.rx->link().link_rx_count()) link.rx->receiver_poll();
    g_status_count = 0;
    for (int t = 0; t < 3000; t += 10) {
        link.rx->receiver_poll();
        link.run_ms(10);
    }
    EXPECT_EQ(g_status_count, 0);
    ASSERT_EQ(link.rx->send_sentence(cmd::kOuton), 0);
    for (int t = 0; t < 3000; t += 10) {
        link.rx->receiver_poll();
        link.run_ms(10);
    }
    EXPECT_GE(g_status_count, 2);
}

TEST(AgainstSimulator, SleepingReceiverWakesOnADtrPulse) {
    peers::receiver::SimConfig c;
    c.asleep = true;
    // Longer than the first wait for CTS and well within the second.
    c.wake_delay_ms = 3000;
    auto sim = make_sim(c);
    SimLink link(sim.get());
    auto& port = link.rx->link();
    // A sleeping receiver keeps CTS low, so this times out with 103.
    EXPECT_EQ(port.link_wait_cts(1000), 103);
    port.link_pulse_dtr(500);
    EXPECT_EQ(port.link_wait_cts(15000), 0);
    EXPECT_TRUE(link.sim.awake());
    // CTS alone shows only that the receiver is up; a query and its reply show that data passes
    // both ways.
    EXPECT_EQ(link.rx->exchange(cmd::kHardrs, "HARDRS"), 0);
}

TEST(AgainstSimulator, FloodWithRtsFlowControlLosesNothing) {
    // The program does not poll for a while; the receiver must stop when RTS falls.
    auto sim = make_sim();
    SimLink link(sim.get());
    for (int m = 3; m <= 10; ++m) ASSERT_EQ(link.rx->send_outmes(m, 1), 0);
    ASSERT_EQ(link.rx->send_outmes(1, 1), 0);
    // Interrupts go on filling the ring while nobody polls. At 9600 baud, 20 s have room for about
    // 19200 characters, many times the ring's 2048, so only flow control can keep it from
    // overflowing.
    link.run_ms(20000);
    EXPECT_LE(link.rx->link().link_rx_count(), 2048);
    EXPECT_EQ(link.rx->link().rts_held_off, 1);
    // Every line now read is a whole sentence: nothing was dropped from the ring.
    int lines = 0, unexpected = 0;
    // Reading below 100 unread raises RTS and the receiver sends again, so the ring may be empty
    // for a moment: at least 100 rounds are made. The messages stay switched on, so the limit of
    // 5000 makes sure the loop ends.
    for (int i = 0; i < 5000 && (link.rx->link().link_rx_count() || i < 100); ++i) {
        if (link.rx->receiver_poll() == 101) ++unexpected;
        if (quendal::text_of(link.rx->parse_area().last_keyword)[0]) ++lines;
        link.machine.idle();
    }
    EXPECT_GT(lines, 20);
    EXPECT_EQ(unexpected, 0);
}

}  // namespace
