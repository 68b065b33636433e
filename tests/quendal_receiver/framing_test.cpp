// Framing out, line assembly in, the poll and the command exchanges.
#include <gtest/gtest.h>

#include <string>

#include "link_fixture.h"
#include "quendal/receiver/commands.h"
#include "quendal/receiver/framing.h"

namespace {

using quendal::LineAssembler;

TEST(Framing, OutonIsFramedWithItsChecksum) {
    // 'P'^'K'^'V'^'R'^','^'O'^'U'^'T'^'O'^'N' = 0x7C
    EXPECT_EQ(quendal::frame_sentence("$PKVR,OUTON"), std::optional<std::string>("$PKVR,OUTON*7C\r\n"));
    // The checksum is the XOR of the characters after '$' up to the star, written as two hex
    // digits. The '$' itself is left out.
    EXPECT_EQ(quendal::frame_sentence("$ECGPQ,ZDA"), std::optional<std::string>("$ECGPQ,ZDA*33\r\n"));
}

TEST(Framing, LongestTextStillFits) {
    // The text is 146 characters long, and "*hh" with CR LF adds five, which makes 151. One more
    // character would make 152, and frame_sentence then returns an empty optional.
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
    // The argument 3 is followed by an empty field, so the -1 lands in the field after it. The far
    // end sees this as "OUTMES,3,,-1".
    EXPECT_EQ(link.rx->send_outmes(3, -1), 0);
    EXPECT_EQ(link.rx->send_line_end(), 0);
    // At 147 characters the text cannot be framed, and the caller gets 105, the same code as for a
    // line that does not accept bytes.
    EXPECT_EQ(link.rx->send_sentence("$" + std::string(146, 'A')), 105);   // too long: not sent
    // The three frames come to 41 bytes, about 43 ms at 9600 baud, so 100 ms is enough for the
    // last of them to arrive. The bare line end shows up as an empty line.
    link.run_ms(100);
    EXPECT_EQ(link.script->lines, (std::vector<std::string>{"$PKVR,OUTON*7C", "$PKVR,OUTMES,3,,-1*25", ""}));
}

TEST(Framing, WarnTellsTheListenerWhenNotSent) {
    struct Listener : quendal::ReceiverListener {
        std::vector<quendal::LinkNotice> shown;
        void notice(quendal::LinkNotice what) override { shown.push_back(what); }
    } listener;
    qtest::Link link;
    link.rx->set_listener(&listener);
    link.open();
    // The result is the reverse of send_sentence: 1 means sent and 0 means not sent.
    EXPECT_EQ(link.rx->send_sentence_warn("$ECGPQ,ZDA"), 1);
    EXPECT_TRUE(listener.shown.empty());
    link.script->set_cts(false);
    // The change of CTS has to travel through the null modem before the driver can see it, so a
    // little virtual time must pass first.
    link.run_ms(5);
    EXPECT_EQ(link.rx->send_sentence_warn("$ECGPQ,ZDA"), 0);
    EXPECT_EQ(listener.shown, std::vector<quendal::LinkNotice>{quendal::LinkNotice::kCommandNotSent});
    link.rx->set_listener(nullptr);   // back to the listener that does nothing
    EXPECT_EQ(link.rx->send_sentence_warn("$ECGPQ,ZDA"), 0);
    EXPECT_EQ(listener.shown.size(), 1u);
}

TEST(Framing, CommandText) {
    // The number 5 is padded to two characters, hence the blank in "STATION, 5", and 444550000.0
    // is written with four decimals. The arguments fill their places in the order given.
    EXPECT_EQ(quendal::command_text(quendal::cmd::kDgpsStationSet, 5, 444550000.0, 4800, "GN"),
              "$PKVR,DGPS,STATION, 5,ZELN,4716.00000,N,129.00000,W,UHF,444550000.0000,,,,4800,GN");
    EXPECT_EQ(quendal::command_text(quendal::cmd::kOutmesProgram3, 3u, -1), "$PKVR,OUTMES,3,A,-1,10,1,2,9,13,1");
}

// Feeds bytes; returns the lines completed and counts the dropped ones.
struct Assembled {
    std::vector<std::string> lines;
    int dropped = 0;
};
Assembled assemble(const std::string& bytes) {
    LineAssembler a;
    Assembled out;
    // The buffer takes the longest line of 151 characters and its terminator.
    std::array<char, 152> dest{};
    for (char c : bytes) {
        const auto s = a.feed(static_cast<std::uint8_t>(c));
        if (s == quendal::kLineComplete) {
            // The line is fetched as soon as feed reports it complete, before the next byte goes
            // in. Bytes left without an end of line when the input stops are not reported.
            a.take(dest);
            out.lines.emplace_back(dest.data());
        } else if (s == quendal::kLineTooLong) {
            ++out.dropped;
        }
    }
    return out;
}

TEST(LineAssembly, Cases) {
    struct Row { std::string bytes; std::vector<std::string> lines; int dropped; };
    // CR ends a line and LF clears the buffer, so in CR LF the LF finds nothing to clear. A
    // dropped line restarts the count, which is why 304 = 2 * 152 characters give two drops and
    // the final CR ends an empty buffer.
    const Row rows[] = {
        {"\r", {}, 0},                                   // CR alone: no line
        {"ab\ncd\r", {"cd"}, 0},                         // LF cuts the partial line
        {"$A\r\n$B\r\n", {"$A", "$B"}, 0},
        {"\x02", {"\x02"}, 0},                           // STX alone is a line at once
        {"ab\x03", {"\x03"}, 0},                         // ETX restarts the buffer
        {std::string(151, 'x') + "\r", {std::string(151, 'x')}, 0},
        {std::string(152, 'x') + "\r", {}, 1},           // the 152nd character drops it
        {std::string(152, 'x') + "ok\r", {"ok"}, 1},     // and the next line starts clean
        {std::string(304, 'x') + "\r", {}, 2},
    };
    for (const Row& r : rows) {
        const Assembled got = assemble(r.bytes);
        EXPECT_EQ(got.lines, r.lines) << r.bytes.size();
        EXPECT_EQ(got.dropped, r.dropped) << r.bytes.size();
    }
}

TEST(ReceiverPoll, ThroughTheRing) {
    qtest::Link link;
    link.open();
    auto& rx = *link.rx;

    // STX forms a line by itself, but it is not a first character that the poll dispatches, so the
    // poll answers 101.
    link.feed("\x02");
    EXPECT_EQ(rx.receiver_poll(), 101);

    link.feed("#junk\r");
    EXPECT_EQ(rx.receiver_poll(), 101);

    // "$PKVR,ALTI," is 11 characters, so the line is exactly 151 long, the most the assembler
    // accepts.
    link.feed("$PKVR,ALTI," + std::string(151 - 11, '1') + "\r");
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "ALTI");

    // With 152 characters the line is dropped. The poll returns 0 as if nothing had come, and the
    // empty keyword shows that nothing was dispatched.
    link.feed("$PKVR,ALTI," + std::string(152 - 11, '1') + "\r");
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "");

    // A line arriving over several polls, one line per poll.
    link.feed("$PKVR,FIX");
    EXPECT_EQ(rx.receiver_poll(), 0);
    // The partial line from the poll before is continued to "FIXMOD". The second sentence waits
    // for the next poll, and a poll without a complete line leaves the keyword empty.
    link.feed("MOD,3\r\n$PKVR,ALTI,0,1\r\n");
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "FIXMOD");
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "ALTI");
    EXPECT_EQ(rx.receiver_poll(), 0);
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), "");

    // Lines whose first character is one the poll dispatches.
    for (const char* first : {"A", "C", "E", "I", "K", "L", "N", "S", "U"}) {
        link.feed(std::string(first) + "X,1\r");
        // The first character alone decides here: "AX" has no route, yet it is dispatched and
        // gives 0.
        EXPECT_EQ(rx.receiver_poll(), 0) << first;
        EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword), std::string(first) + "X");
    }
    // Lower case letters are refused as well, and so is P: a PKVR sentence has to come with its
    // '$'.
    for (const char* first : {"B", "G", "P", "a", "u", "\x7F"}) {
        link.feed(std::string(first) + "X,1\r");
        EXPECT_EQ(rx.receiver_poll(), 101) << first;
    }
}

// Handlers of the kind the program has, reduced to what the exchanges need.
std::int16_t zda_month_check(quendal::Receiver& rx) {
    // An absent or unreadable field leaves this 0, which is outside 1 to 12 and so gives 100.
    // Index 2 is the month: in "120000.00,09,13,2000" it is 13.
    std::int16_t month = 0;
    rx.field_get(2, month);
    return month >= 1 && month <= 12 ? 0 : 100;
}
std::int16_t ident_count(quendal::Receiver& rx) {
    std::int16_t n = 0, i = 0;
    rx.field_get(0, n);
    rx.field_get(1, i);
    // The announced count is passed on with each sentence, while the done mark is set when the
    // running number reaches it, as in "IDENT,3,3". exchange_multi goes by these two values.
    rx.reply().reply_count = n;
    if (i == n) rx.reply().reply_done = 1;
    return 0;
}
// Keywords such as HARDRS, ALTI and UBS have no row here, so the exchanges that wait for them
// depend on the recorded keyword and not on a handler.
const quendal::SentenceRoute kRoutes[] = {
    {"GPZDA", 6, 'G', 3, 'Z', 0, quendal::SentenceKind::kZda, zda_month_check, true},
    {"IDENT", 4, 'I', 2, 'D', 0, quendal::SentenceKind::kIdent, ident_count, true},
};

struct ExchangeLink : qtest::Link {
    ExchangeLink() {
        rx->set_routes(kRoutes);
        open();
    }
};

TEST(Exchange, ReturnsTheHandlersResult) {
    ExchangeLink link;
    // Month 13 makes the handler return 100, and exchange hands that code to its caller. The
    // request and the awaited keyword differ, which is why exchange takes both.
    link.script->responder = [](const std::string&) { return std::string("$GPZDA,120000.00,09,13,2000,0,0\r\n"); };
    EXPECT_EQ(link.rx->exchange("$ECGPQ,ZDA", "GPZDA"), 100);
    link.script->responder = [](const std::string&) { return std::string("$GPZDA,120000.00,09,10,2000,0,0\r\n"); };
    EXPECT_EQ(link.rx->exchange("$ECGPQ,ZDA", "GPZDA"), 0);
    EXPECT_EQ(link.script->lines.back(), "$ECGPQ,ZDA*33");
}

TEST(Exchange, WaitsPastOtherSentencesAndStrayLines) {
    ExchangeLink link;
    // A poll reports 101 for "#stray", but exchange must keep waiting instead of returning it.
    // exchange_multi behaves differently and ends on such a line.
    link.script->responder = [](const std::string&) {
        return std::string("$PKVR,UBS,12.0,1\r\n#stray\r\n$PKVR,HARDRSX\r\n$PKVR,HARDRS,1\r\n");
    };
    EXPECT_EQ(link.rx->exchange("$PKVR,HARDRS", "HARDRS"), 0);
}

TEST(Exchange, GivesUpAfter15s) {
    ExchangeLink link;
    const std::int32_t t0 = link.machine.elapsed_ms();
    // No responder is set, so the request goes out and nothing comes back. The 15 s pass on the
    // virtual clock, and 100 ms are allowed for sending and idle steps.
    EXPECT_EQ(link.rx->exchange("$PKVR,ALTI", "ALTI"), 105);
    const std::int32_t waited = link.machine.elapsed_ms() - t0;
    EXPECT_GE(waited, 15000);
    EXPECT_LT(waited, 15100);
}

TEST(Exchange, NotSentWithoutCts) {
    ExchangeLink link;
    link.script->set_cts(false);
    link.run_ms(5);
    EXPECT_EQ(link.rx->exchange("$PKVR,ALTI", "ALTI"), 105);
    // A request that could not be sent gives 105 here too, which sets it apart from the 106 of a
    // reply that stays incomplete.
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
    // One of three announced sentences arrives, so the reply is never marked done. The announced
    // count also moves the limit, from 30 s without a reply to 36 s.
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

    // The stray line follows a good first sentence and ends the exchange at once with 101, long
    // before either time limit.
    link.script->responder = [](const std::string&) { return std::string("$PKVR,IDENT,3,1,CM08,A\r\n#x\r\n"); };
    t0 = link.machine.elapsed_ms();
    EXPECT_EQ(link.rx->exchange_multi("$PKVR,IDENT"), 101);
    EXPECT_LT(link.machine.elapsed_ms() - t0, 1000);
}

}  // namespace
