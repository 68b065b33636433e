// Framing out, line assembly in, the poll and the command exchanges.
#include "quendal/receiver/framing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "link_fixture.h"
#include "pc/trace.h"
#include "quendal/receiver/commands.h"

namespace {

using quendal::LineAssembler;

TEST(Framing, OutonIsFramedWithItsChecksum) {
    // 'P'^'K'^'V'^'R'^','^'O'^'U'^'T'^'O'^'N' = 0x7C
    EXPECT_EQ(quendal::frame_sentence("$PKVR,OUTON"), std::optional<std::string>("$PKVR,OUTON*7C\r\n"));
    // 'E'^'C'^'G'^'P'^'Q'^','^'Z'^'D'^'A' = 0x33. The leading '$' is not part of the sum.
    EXPECT_EQ(quendal::frame_sentence("$ECGPQ,ZDA"), std::optional<std::string>("$ECGPQ,ZDA*33\r\n"));
}

TEST(Framing, LongestTextStillFits) {
    // The text has 146 characters, and '*', two digits, CR and LF add five, which gives 151. One
    // character more and there is no frame at all, not a shortened one.
    const std::string text = "$" + std::string(145, 'A');
    const auto framed = quendal::frame_sentence(text);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->size(), 151u);
    EXPECT_FALSE(quendal::frame_sentence(text + "A"));
}

TEST(Framing, SendPutsTheFrameOnTheLine) {
    qtest::Link link;
    link.open();
    EXPECT_EQ(link.rx->send_sentence("$PKVR,OUTON"), 0);
    EXPECT_EQ(link.rx->send_outmes(3, -1), 0);
    EXPECT_EQ(link.rx->send_line_end(), 0);
    EXPECT_EQ(link.rx->send_sentence("$" + std::string(146, 'A')), 105);  // too long: not sent
    // Sending only starts the transfer. The machine has to run before the far end has received the
    // lines compared below.
    link.run_ms(100);
    // The -1 passed to send_outmes lands behind an empty field, and the bare line end arrives as
    // an empty line. The text that was too long left no trace.
    EXPECT_EQ(link.script->lines, (std::vector<std::string>{"$PKVR,OUTON*7C", "$PKVR,OUTMES,3,,-1*25", ""}));
}

TEST(Framing, WarnTellsTheListenerWhenNotSent) {
    // The listener is declared before the link and so outlives the receiver that is told about it.
    struct Listener : quendal::ReceiverListener {
        std::vector<quendal::LinkNotice> shown;
        void notice(quendal::LinkNotice what) override { shown.push_back(what); }
    } listener;
    qtest::Link link;
    link.rx->set_listener(&listener);
    link.open();
    EXPECT_EQ(link.rx->send_sentence_warn("$ECGPQ,ZDA"), 1);
    EXPECT_TRUE(listener.shown.empty());
    link.script->set_cts(false);
    // The far end's change of CTS needs a little machine time to reach this side; the next send
    // would otherwise still find the line ready.
    link.run_ms(5);
    EXPECT_EQ(link.rx->send_sentence_warn("$ECGPQ,ZDA"), 0);
    EXPECT_EQ(listener.shown, std::vector<quendal::LinkNotice>{quendal::LinkNotice::kCommandNotSent});
    link.rx->set_listener(nullptr);  // back to the listener that does nothing
    EXPECT_EQ(link.rx->send_sentence_warn("$ECGPQ,ZDA"), 0);
    EXPECT_EQ(listener.shown.size(), 1u);
}

TEST(Framing, CommandText) {
    // The command is a format string filled with the arguments: the 5 is padded to two places as "
    // 5" and the frequency gets four decimals. The checksum is not part of this text; framing adds
    // it.
    EXPECT_EQ(quendal::command_text(quendal::cmd::kDgpsStationSet, 5, 444550000.0, 4800, "GN"),
              "$PKVR,DGPS,STATION, 5,ZELN,4716.00000,N,129.00000,W,UHF,444550000.0000,,,,4800,GN");
    EXPECT_EQ(quendal::command_text(quendal::cmd::kOutmesProgram3, 3u, -1), "$PKVR,OUTMES,3,A,-1,10,1,2,9,13,1");
}

TEST(Framing, IncomingChecksum) {
    struct Row {
        const char* line;
        bool matches;
    };
    // Once a '*' is present, exactly two hex digits must follow and must equal the XOR of the
    // characters before it. In "$PKVR,OUT*ON*7C" five characters follow the first '*', so the line
    // fails although it ends in two digits.
    const Row rows[] = {
        {"$PKVR,OUTON*7C", true},
        {"$PKVR,OUTON*7c", true},  // either case
        {"$PKVR,OUTON", true},     // no checksum: nothing to check
        {"UBS,1*59", true},        // without '$' the sum starts at the first character
        {"!AIVDM,1*4A", true},
        {"$PKVR,OUTON*7D", false},
        {"$PKVR,OUTOM*7C", false},   // one character changed
        {"$PKVR,OUTON*7", false},    // cut short
        {"$PKVR,OUTON*7C0", false},  // more than two digits
        {"$PKVR,OUTON*", false},
        {"$PKVR,OUTON*G1", false},
        {"$PKVR,OUT*ON*7C", false},  // the first '*' starts the checksum
        {"$GPGSV,4,1,15,02,11,115,36,0$PTNTA,20160203131539,2,T4,000000066,+107,3,0,3*18", false},  // two spliced
    };
    for (const Row& r : rows) EXPECT_EQ(quendal::checksum_matches(r.line), r.matches) << r.line;
}

// Feeds bytes; returns the lines completed and counts the dropped ones.
struct Assembled {
    std::vector<std::string> lines;
    int dropped = 0;
    std::vector<std::string> bad_sums;  // lines cut whole but dropped for their checksum
};
// Runs one assembler over the whole text and sorts the outcomes. A line that is complete or has a
// bad checksum is still held and must be fetched with take(); a line that was too long is already
// gone, so it is only counted.
Assembled assemble(const std::string& bytes) {
    LineAssembler a;
    Assembled out;
    // 152 places take the longest line of 151 characters and its closing zero.
    std::array<char, 152> dest{};
    for (char c : bytes) {
        // The cast keeps bytes above 0x7F from arriving as negative numbers where char is signed.
        const auto s = a.feed(static_cast<std::uint8_t>(c));
        if (s == quendal::kLineComplete) {
            a.take(dest);
            out.lines.emplace_back(dest.data());
        } else if (s == quendal::kLineTooLong) {
            ++out.dropped;
        } else if (s == quendal::kLineBadChecksum) {
            a.take(dest);
            out.bad_sums.emplace_back(dest.data());
        }
    }
    return out;
}

TEST(LineAssembly, Cases) {
    struct Row {
        std::string bytes;
        std::vector<std::string> lines;
        int dropped;
    };
    // CR ends a line and LF empties the buffer, so in "\r\n" the LF finds nothing left to discard.
    // ETX throws away "ab" and is then a line of its own. The buffer starts again after each drop,
    // so 304 characters, twice 152, count as two.
    const Row rows[] = {
        {"\r", {}, 0},            // CR alone: no line
        {"ab\ncd\r", {"cd"}, 0},  // LF cuts the partial line
        {"$A\r\n$B\r\n", {"$A", "$B"}, 0},
        {"\x02", {"\x02"}, 0},    // STX alone is a line at once
        {"ab\x03", {"\x03"}, 0},  // ETX restarts the buffer
        {std::string(151, 'x') + "\r", {std::string(151, 'x')}, 0},
        {std::string(152, 'x') + "\r", {}, 1},        // the 152nd character drops it
        {std::string(152, 'x') + "ok\r", {"ok"}, 1},  // and the next line starts clean
        {std::string(304, 'x') + "\r", {}, 2},
    };
    for (const Row& r : rows) {
        const Assembled got = assemble(r.bytes);
        EXPECT_EQ(got.lines, r.lines) << r.bytes.size();
        EXPECT_EQ(got.dropped, r.dropped) << r.bytes.size();
        EXPECT_TRUE(got.bad_sums.empty());
    }
    // A line whose checksum does not match is cut whole and handed over as such.
    const Assembled got = assemble("$PKVR,OUTON*7C\r\n$PKVR,OUTON*7D\r\n$PKVR,OUTON\r\n");
    // The line without a checksum is delivered like the one whose checksum matches; only the
    // mismatch goes to the other list.
    EXPECT_EQ(got.lines, (std::vector<std::string>{"$PKVR,OUTON*7C", "$PKVR,OUTON"}));
    EXPECT_EQ(got.bad_sums, std::vector<std::string>{"$PKVR,OUTON*7D"});
}

TEST(ReceiverPoll, ThroughTheRing) {
    qtest::Link link;
    link.open();
    auto& rx = *link.rx;

    // A control character is a complete line, but not one that the poll dispatches, hence 101, the
    // same code as for the junk line below.
    link.feed("\x02");
    EXPECT_EQ(rx.receiver_poll(), 101);

    link.feed("#junk\r");
    EXPECT_EQ(rx.receiver_poll(), 101);

    // "$PKVR,ALTI," has 11 characters, so the line is exactly 151 long and still fits. The one
    // after it has 152 and is dropped.
    link.feed("$PKVR,ALTI," + std::string(151 - 11, '1') + "\r");
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "ALTI");

    link.feed("$PKVR,ALTI," + std::string(152 - 11, '1') + "\r");
    EXPECT_EQ(rx.receiver_poll(), 0);
    // A poll clears the last keyword, so an empty one means that this poll dispatched nothing. The
    // result is 0 both for that and for a dispatched line, so the keyword is what tells them
    // apart.
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "");

    // A line arriving over several polls, one line per poll.
    link.feed("$PKVR,FIX");
    EXPECT_EQ(rx.receiver_poll(), 0);
    link.feed("MOD,3\r\n$PKVR,ALTI,0,1\r\n");
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "FIXMOD");
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "ALTI");
    // Only the LF of the last line is left in the ring. It completes no line, so nothing is
    // dispatched.
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "");

    // Lines whose first character is one the poll dispatches.
    for (const char* first : {"A", "C", "E", "I", "K", "L", "N", "S", "U"}) {
        link.feed(std::string(first) + "X,1\r");
        EXPECT_EQ(rx.receiver_poll(), 0) << first;
        EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), std::string(first) + "X");
    }
    // G and P are refused as first characters of a line, although sentences beginning with '$' go
    // on with them. The test is exact about case: U is dispatched and u is not.
    for (const char* first : {"B", "G", "P", "a", "u", "\x7F"}) {
        link.feed(std::string(first) + "X,1\r");
        EXPECT_EQ(rx.receiver_poll(), 101) << first;
    }
}

TEST(ReceiverPoll, ASentenceWhoseChecksumFailsIsDroppedAndCounted) {
    qtest::Link link;
    link.open();
    auto& rx = *link.rx;
    // The old value differs from the 9.0 in the damaged sentence, so any dispatch of it would show
    // in the altitude.
    rx.state().altitude = 5.0;
    link.feed("$PKVR,ALTI,0,9.0*00\r\n");
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "") << "not dispatched";
    EXPECT_EQ(rx.state().altitude, 5.0);
    EXPECT_EQ(rx.checksum_drops(), 1u);
    link.feed("$PKVR,ALTI,0,9.0*34\r\n$PKVR,ALTI,0,7.5\r\n");  // right, then none
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(rx.state().altitude, 9.0);
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(rx.state().altitude, 7.5);
    // The sentence without a checksum was accepted and did not raise the count; only the mismatch
    // did.
    EXPECT_EQ(rx.checksum_drops(), 1u);
}

// Each dropped sentence is a DROP line of the trace, with the sentence and the count so far.
TEST(ReceiverPoll, DropsAreNamedInTheTrace) {
    char* text = nullptr;
    std::size_t size = 0;
    // open_memstream sets `text` and `size` when the stream is flushed or closed, and the caller
    // has to free the buffer. That is why fclose comes before the string is built and free after
    // it.
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    {
        // The block ends the life of the machine and its tracing endpoint before the stream they
        // write to is closed.
        pc::Machine machine;
        machine.set_time_limit(pc::Micros{60} * pc::kMicrosPerSecond);
        auto& modem = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
        // The tracer sits between the UART and side a of the modem, and the scripted peer is on
        // side b, so all that the peer sends passes through the trace.
        auto& traced = machine.adopt(std::make_unique<pc::TracingEndpoint>(modem.a(), machine.clock(), out));
        machine.install_uart(1, &traced);
        auto& far = machine.adopt(std::make_unique<qtest::ScriptPeer>());
        machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), modem.b(), far));
        quendal::Receiver rx(machine, 1);
        rx.link().link_install();
        rx.link().link_set_line();
        // The second sentence contains the unprintable byte 0x01, which the trace must show as a
        // dot to keep its line readable.
        far.send("$PKVR,UBS,10.6,1,0,9,0*00\r\n$PKVR,UB\x01S*7F\r\n");
        const std::int32_t end = machine.elapsed_ms() + 200;
        while (machine.elapsed_ms() < end) {
            rx.receiver_poll();
            // Idling lets the machine's time move on; polling alone would not bring the loop to
            // its end.
            machine.idle();
        }
        rx.link().link_remove();
    }
    std::fclose(out);
    const std::string trace(text, size);
    std::free(text);
    // The sentence has 25 characters, and the CR that ended it makes 26 received bytes.
    EXPECT_NE(trace.find(" DROP 26 received bytes of a sentence whose checksum does not match (1 so far): "
                         "$PKVR,UBS,10.6,1,0,9,0*00\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("(2 so far): $PKVR,UB.S*7F\n"), std::string::npos) << "kept printable: " << trace;
}

// Handlers of the kind the program has, reduced to what the exchanges need.
std::int16_t zda_month_check(quendal::Receiver& rx) {
    // A missing or unreadable month leaves the 0 in place, which is out of range and gives 100
    // like a month 13.
    std::int16_t month = 0;
    rx.field_get(2, month);
    return month >= 1 && month <= 12 ? 0 : 100;
}
std::int16_t ident_count(quendal::Receiver& rx) {
    std::int16_t n = 0, i = 0;
    rx.field_get(0, n);
    rx.field_get(1, i);
    // The announced number goes into the reply state, where exchange_multi finds it, and the
    // sentence whose own number equals it marks the reply as done.
    rx.reply().reply_count = n;
    if (i == n) rx.reply().reply_done = 1;
    return 0;
}
// A handler that, as one showing a box does, keeps polling until the line is quiet.
std::int16_t polls_meanwhile(quendal::Receiver& rx) {
    // These polls run inside the dispatch of the BOX sentence. Each may dispatch another sentence
    // and refill the parse area before this handler returns.
    for (int i = 0; i < 50; ++i) {
        rx.receiver_poll();
        rx.machine().idle();
    }
    return 0;
}
const quendal::SentenceRoute kRoutes[] = {
    {"GPZDA", 6, 'G', 3, 'Z', 0, quendal::SentenceKind::kZda, zda_month_check, true},
    {"IDENT", 4, 'I', 2, 'D', 0, quendal::SentenceKind::kIdent, ident_count, true},
    {"BOX", 1, 'B', 2, 'O', 0, quendal::SentenceKind::kCommnt, polls_meanwhile, true},
};

struct ExchangeLink : qtest::Link {
    ExchangeLink() {
        // The reduced table is in place before the line opens, so no sentence can reach the
        // standard handlers.
        rx->set_routes(kRoutes);
        open();
    }
};

TEST(Exchange, ReturnsTheHandlersResult) {
    ExchangeLink link;
    link.script->responder = [](const std::string&) { return std::string("$GPZDA,120000.00,09,13,2000,0,0\r\n"); };
    EXPECT_EQ(link.rx->exchange("$ECGPQ,ZDA", "GPZDA"), 100);
    link.script->responder = [](const std::string&) { return std::string("$GPZDA,120000.00,09,10,2000,0,0\r\n"); };
    EXPECT_EQ(link.rx->exchange("$ECGPQ,ZDA", "GPZDA"), 0);
    EXPECT_EQ(link.script->lines.back(), "$ECGPQ,ZDA*33");
}

TEST(Exchange, WaitsPastOtherSentencesAndStrayLines) {
    ExchangeLink link;
    link.script->responder = [](const std::string&) {
        // HARDRSX begins with the awaited keyword but must not count as the reply. HARDRS has no
        // row in the reduced table, so a reply is recognised by its keyword and needs no handler.
        return std::string("$PKVR,UBS,12.0,1\r\n#stray\r\n$PKVR,HARDRSX\r\n$PKVR,HARDRS,1\r\n");
    };
    EXPECT_EQ(link.rx->exchange("$PKVR,HARDRS", "HARDRS"), 0);
}

// The reply counts whoever dispatched it: its own handler may poll further lines before it
// returns, and another sentence's handler may be polling when it arrives.
TEST(Exchange, AReplyCountsWhateverPollTookIt) {
    ExchangeLink link;
    // The handler of BOX polls and takes the UBS sentence as well, so UBS is the last keyword by
    // the time the exchange looks. The reply must therefore be noted when it is dispatched.
    link.script->responder = [](const std::string&) { return std::string("$PKVR,BOX,1\r\n$PKVR,UBS,12.0\r\n"); };
    std::int32_t t0 = link.machine.elapsed_ms();
    EXPECT_EQ(link.rx->exchange("$PKVR,BOX", "BOX"), 0);
    EXPECT_LT(link.machine.elapsed_ms() - t0, 5000) << "not the 15 s of a reply lost";

    // Here the awaited HARDRS is taken by a poll inside the BOX handler, not by the exchange's own
    // poll.
    link.script->responder = [](const std::string&) { return std::string("$PKVR,BOX,1\r\n$PKVR,HARDRS,1\r\n"); };
    t0 = link.machine.elapsed_ms();
    EXPECT_EQ(link.rx->exchange("$PKVR,HARDRS", "HARDRS"), 0);
    EXPECT_LT(link.machine.elapsed_ms() - t0, 5000);
    EXPECT_TRUE(link.rx->awaited().keyword.empty()) << "nothing is waited for after the exchange";

    // A ZDA reply out of range still gives its code when another handler's poll took it.
    link.script->responder = [](const std::string&) {
        return std::string("$PKVR,BOX,1\r\n$GPZDA,120000.00,09,13,2000,0,0\r\n");
    };
    EXPECT_EQ(link.rx->exchange("$ECGPQ,ZDA", "GPZDA"), 100);
}

TEST(Exchange, AReplyWhoseChecksumFailsIsNotReceived) {
    ExchangeLink link;
    link.script->responder = [](const std::string&) { return std::string("$GPZDA,120000.00,09,10,2000,0,0*00\r\n"); };
    const std::int32_t t0 = link.machine.elapsed_ms();
    EXPECT_EQ(link.rx->exchange("$ECGPQ,ZDA", "GPZDA"), 105);
    // The damaged reply is treated as if it had never come, so the whole 15 s pass before the
    // exchange gives up with 105.
    EXPECT_GE(link.machine.elapsed_ms() - t0, 15000);
    link.script->responder = [](const std::string&) {
        return std::string("$GPZDA,120000.00,09,10,2000,0,0*7F\r\n$GPZDA,120000.00,09,10,2000,0,0*6F\r\n");
    };
    EXPECT_EQ(link.rx->exchange("$ECGPQ,ZDA", "GPZDA"), 0) << "the one with the right checksum counts";
    // One drop comes from each of the two exchanges; the counter runs on over the life of the
    // receiver.
    EXPECT_EQ(link.rx->checksum_drops(), 2u);
}

TEST(Exchange, GivesUpAfter15s) {
    ExchangeLink link;
    const std::int32_t t0 = link.machine.elapsed_ms();
    EXPECT_EQ(link.rx->exchange("$PKVR,ALTI", "ALTI"), 105);
    const std::int32_t waited = link.machine.elapsed_ms() - t0;
    EXPECT_GE(waited, 15000);
    // The time is the machine's own, so the upper limit can be tight: the exchange must notice the
    // end of the 15 s within 100 ms.
    EXPECT_LT(waited, 15100);
}

TEST(Exchange, NotSentWithoutCts) {
    ExchangeLink link;
    link.script->set_cts(false);
    link.run_ms(5);
    EXPECT_EQ(link.rx->exchange("$PKVR,ALTI", "ALTI"), 105);
    // 105 means that the command did not go out. A reply that stays incomplete gives 106 here,
    // whereas exchange uses 105 for its timeout too.
    EXPECT_EQ(link.rx->exchange_multi("$PKVR,IDENT"), 105);
    EXPECT_TRUE(link.script->lines.empty());
}

TEST(ExchangeMulti, CompletesOnTheLastSentence) {
    ExchangeLink link;
    link.script->responder = [](const std::string&) {
        return std::string("$PKVR,IDENT,3,1,CM08,A\r\n$PKVR,IDENT,3,2,UC01,B\r\n$PKVR,IDENT,3,3,TD01,RUHF\r\n");
    };
    EXPECT_EQ(link.rx->exchange_multi("$PKVR,IDENT"), 0);
    EXPECT_EQ(link.rx->reply().reply_done, 1);
}

TEST(ExchangeMulti, ThreeAnnouncedSentencesGiveUpAt36s) {
    ExchangeLink link;
    // The one sentence announces three, so the reply is never complete. The announcement stretches
    // the limit to 36 s from the 30 s that apply when nothing arrives.
    link.script->responder = [](const std::string&) { return std::string("$PKVR,IDENT,3,1,CM08,A\r\n"); };
    const std::int32_t t0 = link.machine.elapsed_ms();
    EXPECT_EQ(link.rx->exchange_multi("$PKVR,IDENT"), 106);
    const std::int32_t waited = link.machine.elapsed_ms() - t0;
    EXPECT_GE(waited, 36000);
    EXPECT_LT(waited, 36100);
}

TEST(ExchangeMulti, NoReplyGivesUpAt30sAndAStrayLineEndsIt) {
    ExchangeLink link;
    std::int32_t t0 = link.machine.elapsed_ms();
    EXPECT_EQ(link.rx->exchange_multi("$PKVR,IDENT"), 106);
    EXPECT_GE(link.machine.elapsed_ms() - t0, 30000);
    EXPECT_LT(link.machine.elapsed_ms() - t0, 30100);

    link.script->responder = [](const std::string&) { return std::string("$PKVR,IDENT,3,1,CM08,A\r\n#x\r\n"); };
    t0 = link.machine.elapsed_ms();
    // Unlike exchange, which waits past stray lines, exchange_multi ends at once with the 101 of
    // the poll, even though part of the reply has already arrived.
    EXPECT_EQ(link.rx->exchange_multi("$PKVR,IDENT"), 101);
    EXPECT_LT(link.machine.elapsed_ms() - t0, 1000);
}

}  // namespace
