// Terminal keys to BIOS key presses: escape sequences and control bytes, and the reader that
// takes them from a terminal as they come.
#include "pc/host/key_decode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "pc/host/key_reader.h"
#include "pc/machine.h"

namespace pc::host {
namespace {

KeyPress key(const char* name) { return *key_from_name(name); }

std::vector<KeyPress> decode(std::string_view bytes, bool quiet_after = true) {
    EscapeDecoder d;
    std::vector<KeyPress> out;
    for (char c : bytes) d.feed(static_cast<std::uint8_t>(c), out);
    if (quiet_after) d.flush(out);
    return out;
}

TEST(KeyDecode, EscapeSequencesAndBytes) {
    struct Case {
        std::string_view bytes;
        std::vector<KeyPress> keys;
    };
    const std::vector<Case> cases = {
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {key("Up"), key("Down"), key("Right"), key("Left")}},
        {"\x1bOA\x1bOH\x1bOF", {key("Up"), key("Home"), key("End")}},
        {"\x1b[5~\x1b[6~\x1b[3~\x1b[1~\x1b[4~", {key("PgUp"), key("PgDn"), key("Del"), key("Home"), key("End")}},
        {"\x1bOP\x1bOS\x1b[15~\x1b[21~", {key("F1"), key("F4"), key("F5"), key("F10")}},
        {"\x1b[[A\x1b[[E", {key("F1"), key("F5")}},
        {"\x1b", {key("Esc")}},
        {"\x1b\x1b[A", {key("Esc"), key("Up")}},
        {"\x1bx", {key("Esc"), key("x")}},
        {"\x1b[1;5A"
         "a",
         {key("a")}},  // a sequence we do not know is dropped whole
        {"\r\n\t\x7f\x08", {key("Enter"), key("Enter"), key("Tab"), key("Backspace"), key("Backspace")}},
        {"Az 9", {key("A"), key("z"), key(" "), key("9")}},
        {"\x03", {KeyPress{3, 0x2E}}},  // Ctrl-C: a key with the C key's scan code
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

TEST(KeyDecode, EscWaitsForWhatFollows) {
    EscapeDecoder d;
    std::vector<KeyPress> out;
    d.feed(0x1b, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(d.pending());
    d.feed('[', out);
    d.feed('B', out);
    EXPECT_EQ(out, std::vector<KeyPress>{key("Down")});
    EXPECT_FALSE(d.pending());
}

// Runs the machine (virtual clock) for `span`.
void run_for(Machine& m, Micros span) {
    bool done = false;
    m.scheduler().schedule_at(m.now() + span, [&] { done = true; });
    while (!done) m.idle();
}

TEST(KeyReader, AnEscAloneIsTheEscKeyOnceNothingFollowsForAMoment) {
    Machine m;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        KeyReader reader(m, fds[0]);
        ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
        EXPECT_FALSE(reader.next()) << "an ESC waits for what follows";
        run_for(m, KeyReader::kEscQuiet - 5'000);
        ASSERT_EQ(write(fds[1], "[", 1), 1);  // the sequence goes on: its quiet time starts again
        EXPECT_FALSE(reader.next());
        run_for(m, KeyReader::kEscQuiet - 5'000);
        ASSERT_EQ(write(fds[1], "B", 1), 1);
        EXPECT_EQ(reader.next(), key("Down")) << "one key, no Esc before it";
        EXPECT_FALSE(reader.next());

        ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
        EXPECT_FALSE(reader.next());
        run_for(m, KeyReader::kEscQuiet + 1'000);
        EXPECT_EQ(reader.next(), key("Esc"));
        EXPECT_FALSE(reader.next());

        ASSERT_EQ(write(fds[1], "q", 1), 1);
        close(fds[1]);  // the terminal goes: what came before it still counts
        EXPECT_EQ(reader.next(), key("q"));
        EXPECT_FALSE(reader.next());
        EXPECT_FALSE(reader.reading());
    }
    close(fds[0]);
}

}  // namespace
}  // namespace pc::host
