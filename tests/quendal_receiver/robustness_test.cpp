// Bad input from the cable: noise, NUL bytes, over-long lines, too many and too long fields.
// Nothing may overrun (the suite also runs under the sanitizers) and the next good sentence
// must be decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "link_fixture.h"

namespace {

// Decodes every field of whatever arrives into small targets, and the altitude from ALTI.
std::int16_t decode_everything(quendal::Receiver& rx) {
    std::array<char, 4> small{};
    std::int16_t i16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t i32 = 0;
    double d = 0;
    float f = 0;
    char c = 0;
    for (int i = -1; i <= 16; ++i) {
        rx.field_get(i, std::span<char>(small));
        rx.field_get(i, i16);
        rx.field_get(i, u16);
        rx.field_get(i, i32);
        rx.field_get(i, d);
        rx.field_get(i, f);
        rx.field_get(i, c);
    }
    if (quendal::text_of(rx.parse_area().last_keyword) == "ALTI") rx.field_get(1, rx.state().altitude);
    return 0;
}

std::vector<quendal::SentenceRoute> decoding_routes() {
    std::vector<quendal::SentenceRoute> routes(quendal::sentence_routes().begin(), quendal::sentence_routes().end());
    for (auto& r : routes) r.handler = decode_everything;
    return routes;
}

// A repeatable byte stream.
struct Noise {
    std::uint32_t s = 0x1234567;
    std::uint8_t next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(s >> 24);
    }
    std::string bytes(std::size_t n, bool printable = false) {
        std::string out(n, '\0');
        for (char& ch : out) {
            const std::uint8_t b = next();
            ch = static_cast<char>(printable ? (b % 3 == 0 ? ',' : 0x20 + b % 95) : b);
        }
        return out;
    }
};

TEST(BadInput, LinesOfEveryLengthUpTo10000) {
    pc::Machine machine;
    quendal::Receiver rx(machine, 1);
    const auto routes = decoding_routes();
    rx.set_routes(routes);
    Noise noise;
    quendal::LineAssembler assembler;
    std::array<char, quendal::kSentenceBufferSize> line{};
    // Binary and printable bodies without line ends, so each makes one line of its length.
    std::string pools[2] = {noise.bytes(10000), noise.bytes(10000, true)};
    for (std::string& pool : pools)
        for (char& ch : pool)
            if (ch == '\r' || ch == '\n' || ch == 2 || ch == 3) ch = 'x';
    for (std::size_t len = 0; len <= 10000; ++len) {
        const std::string bytes = "$PKVR,ALTI," + pools[len % 2].substr(0, len) + "\r";
        int complete = 0, dropped = 0;
        std::string first;
        for (char ch : bytes) {
            const auto state = assembler.feed(static_cast<std::uint8_t>(ch));
            // A body with a '*' in it fails its checksum: the line is still cut whole.
            if (state == quendal::kLineComplete || state == quendal::kLineBadChecksum) {
                assembler.take(line);
                if (!complete++) first.assign(line.data(), bytes.size() - 1 <= 151 ? bytes.size() - 1 : 0);
                rx.dispatch_sentence(quendal::text_of(line));
            } else if (state == quendal::kLineTooLong) {
                ++dropped;
            }
        }
        const std::size_t chars = bytes.size() - 1;
        if (chars <= 151) {
            // Delivered whole.
            ASSERT_EQ(complete, 1) << len;
            ASSERT_EQ(dropped, 0) << len;
            ASSERT_EQ(first, bytes.substr(0, chars)) << len;
        } else {
            // Dropped at each 152nd character; what follows up to the CR arrives as a line.
            ASSERT_EQ(dropped, static_cast<int>(chars / 152)) << len;
            ASSERT_EQ(complete, chars % 152 ? 1 : 0) << len;
        }
        // The whole line, however long, also straight into the dispatcher.
        if (len % 97 == 0) rx.dispatch_sentence(bytes);
    }
    rx.state().altitude = 0;
    EXPECT_EQ(rx.dispatch_sentence("$PKVR,ALTI,0,42.5"), 0);
    EXPECT_EQ(rx.state().altitude, 42.5);
}

TEST(BadInput, ManyAndLongFields) {
    pc::Machine machine;
    quendal::Receiver rx(machine, 1);
    const auto routes = decoding_routes();
    rx.set_routes(routes);
    std::string hundred = "$PKVR,ALTI";
    for (int i = 0; i < 100; ++i) hundred += "," + std::to_string(i * 1000.5);
    rx.dispatch_sentence(hundred);
    EXPECT_EQ(quendal::field_view(rx.parse_area(), 14), std::to_string(14 * 1000.5));

    const std::string wide =
        "$PKVR,ALTI," + std::string(5000, '9') + "," + std::string(200, 'A') + ",," + std::string(300, '-');
    rx.dispatch_sentence(wide);
    EXPECT_EQ(quendal::field_view(rx.parse_area(), 0).size(), quendal::kFieldSize - 1);
    rx.dispatch_sentence(std::string(3000, ','));
    rx.dispatch_sentence(std::string(3000, '*'));
    rx.dispatch_sentence("$PKVR," + std::string(500, 'K'));  // an over-long keyword is cut
    EXPECT_EQ(quendal::text_of(rx.parse_area().last_keyword).size(), quendal::kFieldSize - 1);
    EXPECT_EQ(rx.dispatch_sentence("$PKVR,ALTI,0,7.25*0D"), 0);
    EXPECT_EQ(rx.state().altitude, 7.25);
}

TEST(BadInput, NulBytesEndTheTextOfALine) {
    pc::Machine machine;
    quendal::Receiver rx(machine, 1);
    const auto routes = decoding_routes();
    rx.set_routes(routes);
    rx.state().altitude = 1.0;
    rx.dispatch_sentence(std::string("$PKVR,ALTI,0,9.5\0,3", 19));
    EXPECT_EQ(rx.state().altitude, 9.5);
    EXPECT_EQ(rx.parse_area().field_present[2], 0);
}

TEST(BadInput, NoiseThroughTheRingThenAGoodSentence) {
    qtest::Link link;
    const auto routes = decoding_routes();
    link.rx->set_routes(routes);
    link.open();
    Noise noise;
    // Noise faster than it is read: the ring fills, RTS falls (this far end ignores it).
    for (int burst = 0; burst < 6; ++burst) {
        link.feed(noise.bytes(3000));
        for (int i = 0; i < 40; ++i) link.rx->receiver_poll();
    }
    EXPECT_LE(link.rx->link().link_rx_count(), 2048);
    // Drain what is left, with NUL bytes and binary lines among it.
    link.feed(std::string("\0\0\0$PKVR,\0ALTI,5\r\n\x02\xff\xfe,\x80\r", 24));
    while (link.rx->link().link_rx_count()) link.rx->receiver_poll();
    link.rx->state().altitude = 0;
    link.feed("\r\n$PKVR,ALTI,0,123.5*38\r\n");
    std::int16_t code = 0;
    for (int i = 0; i < 10 && quendal::text_of(link.rx->parse_area().last_keyword) != "ALTI"; ++i)
        code = link.rx->receiver_poll();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(link.rx->state().altitude, 123.5);
}

TEST(BadInput, GarbledSpeedStillEndsInAGoodSentence) {
    qtest::Link link;
    const auto routes = decoding_routes();
    link.rx->set_routes(routes);
    link.open();
    link.script->send("");  // nothing: only to make sure the far end is attached
    // The far end at the wrong speed: every byte arrives garbled, with framing errors.
    link.modem->b().set_format(pc::LineFormat{4800, 8, 'N', 1});
    link.feed(std::string(400, 'U') + "$PKVR,ALTI,0,1.0\r\n");
    link.run_ms(1000);
    for (int i = 0; i < 400; ++i) link.rx->receiver_poll();
    link.modem->b().set_format(pc::LineFormat{});
    link.rx->state().altitude = 0;
    link.feed("\r\n$PKVR,ALTI,0,2.5\r\n");
    for (int i = 0; i < 10; ++i) link.rx->receiver_poll();
    EXPECT_EQ(link.rx->state().altitude, 2.5);
}

}  // namespace
