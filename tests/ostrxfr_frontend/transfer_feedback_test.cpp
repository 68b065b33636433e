// What a transfer shows while it runs and after it: the progress line on a terminal, nothing
// but messages elsewhere, the per-file lines and the run's summary.
#include <gtest/gtest.h>

#include "ostrxfr/frontend/progress_line.h"
#include "rig.h"

namespace ostrxfr {
namespace {

using ostrxfr_test::Rig;
using ostrxfr_test::write_file;

// Whether `line` has the shape of `pattern`, where each '#' stands for one or more digits.
bool fits(std::string_view line, std::string_view pattern) {
    // `i` is the place reached in `line`. With the pattern "#.# s" and the line "12.5 s", the
    // first '#' takes "12", the dot matches itself, the second '#' takes "5" and the rest matches
    // letter by letter.
    std::size_t i = 0;
    for (char p : pattern) {
        if (p == '#') {
            // The digit run is taken greedily, so a pattern with a digit right after a '#' could
            // never match.
            const std::size_t start = i;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
            if (i == start) return false;
        } else if (i >= line.size() || line[i++] != p) {
            // The range test comes first in the condition, so `line[i]` is not read past the end
            // when the line is shorter than the pattern.
            return false;
        }
    }
    // Text left over after the pattern is a mismatch too.
    return i == line.size();
}

// What a terminal shows after `output`: backspaces move the cursor left, characters
// overwrite, each line's trailing blanks dropped.
std::vector<std::string> rendered(std::string_view output) {
    // Starting with one empty line keeps `lines.back()` valid from the first character on.
    std::vector<std::string> lines(1);
    std::size_t col = 0;
    for (char c : output) {
        std::string& line = lines.back();
        if (c == '\n') {
            lines.emplace_back();
            col = 0;
        } else if (c == '\b') {
            // A backspace only moves the cursor; the old character stays until something
            // overwrites it. A wiped progress line therefore comes out empty only if blanks were
            // written over it.
            if (col > 0) --col;
        } else {
            if (col >= line.size()) line.resize(col + 1, ' ');
            line[col++] = c;
        }
    }
    // On a line of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // line is erased.
    for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
    // Output that ends in a newline leaves one empty line at the end, which goes. Empty lines
    // further up stay and count.
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

TEST(ProgressText, ShowsBytesPercentRateAndTimeLeft) {
    struct Case {
        char spinner;
        bool checking;
        std::uint64_t done, total;
        double rate;
        const char* want;
    };
    // A rate of -1 means none is known yet and prints as dashes. Time left is the remaining bytes
    // over the rate: 30000 / 1000 gives 0:30, and 200000000 / 20480 is 9765.6 s, shown as 2:42:46.
    const Case cases[] = {
        // clang-format off
        {'|', false, 0, 60000, -1, "| 0/60000 0%  --- B/s  --:-- left  Esc or Ctrl-C stops"},
        {'/', false, 30000, 60000, 1000, "/ 30000/60000 50%  1000 B/s  0:30 left  Esc or Ctrl-C stops"},
        {'-', true, 1024, 4096, 3072, "- check 1024/4096 25%  3072 B/s  0:01 left  Esc or Ctrl-C stops"},
        {'\\', false, 0, 0, -1, "\\ 0/0 100%  --- B/s  --:-- left  Esc or Ctrl-C stops"},
        // The listing's size can be behind the file: never past 100 %.
        {'|', false, 5000, 4000, 2000, "| 5000/5000 100%  2000 B/s  0:00 left  Esc or Ctrl-C stops"},
        {'|', false, 0, 200000000, 20480, "| 0/200000000 0%  20.0 KB/s  2:42:46 left  Esc or Ctrl-C stops"},
        // clang-format on
    };
    for (const Case& c : cases)
        EXPECT_EQ(progress_text(c.spinner, c.checking, c.done, c.total, c.rate), c.want) << c.want;
}

TEST(ProgressText, RateIsThatOfTheLastFewSeconds) {
    RateWindow w(5000);
    EXPECT_LT(w.rate(), 0);
    std::uint64_t done = 0;
    for (std::int64_t t = 0; t <= 10000; t += 250) {
        w.add(t, done);
        // The last sample is 25000 bytes at 10000 ms, and the one 5000 ms earlier is 20000, which
        // gives 1000 B/s. Counting the sample at 4750 ms as well would give about 1143, outside
        // the tolerance of 60.
        done += t < 5000 ? 1000 : 250;  // 4000 B/s, then 1000 B/s
    }
    EXPECT_NEAR(w.rate(), 1000, 60);
    // The samples that follow start again at time 0, behind those already added, so the window has
    // to be emptied first.
    w.reset();
    w.add(0, 0);
    w.add(500, 100);
    EXPECT_LT(w.rate(), 0) << "half a second says nothing yet";
}

TEST(Progress, OnATerminalTheLineShowsTheFileAndIsWipedWhenItIsDone) {
    Rig rig;
    rig.options.feedback = Feedback::Progress;
    write_file(rig.pc_dir() / "A.DAT", std::string(20000, 'a'));
    write_file(rig.handheld_dir() / "C" / "B.DAT", std::string(9000, 'b'));
    EXPECT_EQ(rig.run({"/TX=A.DAT", "/RX=B.DAT"}), 0);
    const std::string out = rig.screen_after_banner();
    // These parts are looked for in the raw output, because the rendered lines no longer hold what
    // was wiped.
    for (const char* part : {"/20000 ", "20000/20000 100%", "B/s", "left", "9000/9000 100%"})
        EXPECT_NE(out.find(part), std::string::npos) << part << " in " << out;
    const std::vector<std::string> lines = rendered(out);
    ASSERT_EQ(lines.size(), 6u) << out;
    EXPECT_EQ(lines[0], "Transmit A.DAT");
    EXPECT_TRUE(fits(lines[1], "Sent A.DAT: 20000 bytes in #.# s, # bytes/s")) << lines[1];
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Receive B.DAT");
    EXPECT_TRUE(fits(lines[4], "Received B.DAT: 9000 bytes in #.# s, # bytes/s"));
    // The total covers both directions: 20000 + 9000.
    EXPECT_TRUE(fits(lines[5], "Files sent 1, received 1, skipped 0; 29000 bytes in #.# s."));
}

// Not a terminal (or quiet): no spinner, no progress, no backspace anywhere, the connect
// search included; only the messages.
TEST(Progress, WithoutATerminalOnlyTheMessagesAreWritten) {
    peers::olnk::OlnkConfig config;
    config.baud = 9600;  // not the saved speed: the connect search runs
    Rig rig(config);
    rig.options.feedback = Feedback::None;
    write_file(rig.pc_dir() / "A.DAT", std::string(3000, 'a'));
    write_file(rig.handheld_dir() / "C" / "B.DAT", std::string(3000, 'b'));
    EXPECT_EQ(rig.run({"/TX=A.DAT", "/RX=B.DAT"}), 0);
    const std::string out = rig.screen_after_banner();
    EXPECT_EQ(out.find('\b'), std::string::npos) << out;
    // Only two of the spinner's characters are searched for; '/' also occurs in the "bytes/s" of
    // the per-file lines.
    EXPECT_EQ(out.find_first_of("|\\"), std::string::npos) << out;
    // Set before the screen is read, since the text expected below has no per-file lines or
    // summary, whose times vary.
    rig.keep_tallies = false;
    EXPECT_EQ(rig.screen_without_spinner(),
              "Please wait ... Connecting ... \nConnected at 9600                \n"
              "Transmit A.DAT \n\nReceive B.DAT \n");
}

TEST(Tally, EachFileHasItsLineAndTheRunItsSummaryOnScreenAndInTheLog) {
    Rig rig;
    rig.keep_tallies = true;
    write_file(rig.pc_dir() / "A.DAT", std::string(700, 'a'));
    // An empty file still counts as sent and gets its own line, with a rate of plain 0.
    write_file(rig.pc_dir() / "B.DAT", "");
    write_file(rig.handheld_dir() / "C" / "C.DAT", std::string(1500, 'c'));
    EXPECT_EQ(rig.run({"/TX=*.DAT", "/RX=C.DAT"}), 0);
    const std::vector<std::string> log = rig.log_lines();
    const std::vector<std::string> patterns = {
        "Transmit A.DAT ",
        "Sent A.DAT: 700 bytes in #.# s, # bytes/s",
        "Transmit B.DAT ",
        "Sent B.DAT: 0 bytes in #.# s, 0 bytes/s",
        "Receive C.DAT ",
        "Received C.DAT: 1500 bytes in #.# s, # bytes/s",
        "Files sent 2, received 1, skipped 0; 2200 bytes in #.# s.",
    };
    // The loop below indexes `patterns` by the log's length, so a difference in size must end the
    // test here.
    ASSERT_EQ(log.size(), patterns.size());
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_TRUE(fits(log[i], patterns[i])) << log[i];
    EXPECT_NE(rig.screen().find("Files sent 2, received 1, skipped 0; 2200 bytes in "), std::string::npos);
}

TEST(Tally, AFailedFileHasNoLineButTheRunStillSumsUp) {
    Rig rig;
    rig.keep_tallies = true;
    write_file(rig.pc_dir() / "A.DAT", "a");
    write_file(rig.pc_dir() / "B.DAT", "b");
    std::filesystem::create_directories(rig.handheld_dir() / "C" / "B.DAT");  // the handheld cannot create it
    EXPECT_EQ(rig.run({"/TX=*.DAT"}), 21);
    const std::string screen = rig.screen_without_spinner();
    EXPECT_NE(screen.find("Sent A.DAT: 1 bytes"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Sent B.DAT"), std::string::npos) << screen;
    // B.DAT adds neither to the count nor to the bytes, though the run went on to its summary
    // after the failure.
    EXPECT_NE(screen.find("Files sent 1, received 0, skipped 0; 1 bytes in "), std::string::npos) << screen;
}

}  // namespace
}  // namespace ostrxfr
