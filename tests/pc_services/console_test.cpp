// The text console: capture, sinks, printf and the write-at-cursor service.
#include "pc/console.h"

#include <gtest/gtest.h>

namespace {

TEST(Console, CaptureSinkPrintfAndWriteAtCursor) {
    pc::Console c;
    c.capture(true);
    c.write("Transmit ");
    c.printf("%s %d", "A.TXT", 42);
    c.put_char_at_cursor('|');
    EXPECT_EQ(c.output(), "Transmit A.TXT 42|\b");
    const std::string big(2000, 'x');
    c.clear_output();
    c.printf("<%s>", big.c_str());  // longer than any fixed buffer
    EXPECT_EQ(c.output(), "<" + big + ">");

    std::string sunk;
    pc::Console s;
    s.set_sink([&](std::string_view t) { sunk += t; });
    s.printf("%c", 'q');
    EXPECT_EQ(sunk, "q");
    EXPECT_EQ(s.output(), "");
    EXPECT_EQ(s.text_screen_row(0), std::string(80, ' '));
}

}  // namespace
