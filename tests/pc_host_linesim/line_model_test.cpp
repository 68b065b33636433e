// One direction of the simulated cable on its own clock: pacing, latency and chunked hand-over.
#include "peers/linesim/line_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using peers::linesim::LineDirection;
using peers::linesim::LineSettings;

TEST(LineModel, ChunksHandOverWhatCameInAtEachBoundaryOnly) {
    LineSettings s;
    s.baud = 9600;  // 1042 us a byte
    s.chunk_us = 16000;
    LineDirection line(s, 0);
    const std::vector<std::uint8_t> bytes(20, 0x55);
    line.send(bytes, 1000);  // the last byte is in at 1000 + 20 * 1042 = 21840 us
    EXPECT_EQ(line.next_arrival(), 16000);
    EXPECT_TRUE(line.arrived(15999).empty());
    EXPECT_EQ(line.arrived(16000).size(), 14u);  // in by 16000: the bytes done at 2042 .. 15588
    EXPECT_EQ(line.next_arrival(), 32000);
    EXPECT_TRUE(line.arrived(31999).empty());
    EXPECT_EQ(line.arrived(32000).size(), 6u);
    EXPECT_FALSE(line.next_arrival());
}

TEST(LineModel, WithoutChunksEachByteArrivesAfterItsCharacterAndTheLatency) {
    LineSettings s;
    s.baud = 9600;
    s.latency_us = 5000;
    LineDirection line(s, 0);
    line.send(std::vector<std::uint8_t>{1, 2}, 0);
    EXPECT_EQ(line.next_arrival(), 1042 + 5000);
    EXPECT_EQ(line.arrived(6042), std::vector<std::uint8_t>{1});
    EXPECT_EQ(line.next_arrival(), 2084 + 5000);
}

TEST(LineModel, ALineCarriesItsBaudRateOverALongRunNotARoundedCharacterTime) {
    // 10 bits a byte: 38400 baud is 3840 bytes a second, each 260.42 us; rounded to 261 us a
    // second would carry 9 bytes fewer.
    for (const std::uint32_t baud : {38400u, 115200u, 9600u}) {
        LineSettings s;
        s.baud = baud;
        LineDirection line(s, 0);
        line.send(std::vector<std::uint8_t>(baud / 10, 0x55), 0);
        std::int64_t last = 0;
        while (const auto at = line.next_arrival()) last = *at, line.arrived(*at);
        EXPECT_NEAR(last, 1000000, 1) << baud;
    }
}

}  // namespace
