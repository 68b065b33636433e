// What a transfer promises beyond moving bytes: --verify reads every file back, received
// files carry the handheld's dates, --no-clobber keeps a local file.
#include <gtest/gtest.h>

#include <ctime>

#include "rig.h"

namespace ostrxfr {
namespace {

using ostrxfr_test::blob;
using ostrxfr_test::mtime;
using ostrxfr_test::read_file;
using ostrxfr_test::Rig;
using ostrxfr_test::write_file;
namespace fs = std::filesystem;

// Calls `act` with the request's number (1, 2, ...) each time the PC's request `letter` +
// `name` has fully come over the cable, just before the handheld acts on it.
void on_request(Rig& rig, char letter, const std::string& name, std::function<void(int)> act) {
    // The hook is kept in the rig's tap and runs after this function has returned, so the buffer
    // and the counter are shared pointers that its copy owns. Setting it replaces the hook that
    // was there.
    auto seen = std::make_shared<std::string>();
    auto count = std::make_shared<int>(0);
    // The closing NUL is part of the match, so a longer name that begins with `name` is not taken
    // for it.
    const std::string wanted = std::string(1, letter) + name + std::string(1, '\0');
    rig.tap->before_bytes = [=](std::span<const std::uint8_t> bytes) {
        // A request may arrive in several pieces, so the bytes are gathered and searched as one
        // text.
        seen->append(bytes.begin(), bytes.end());
        for (std::size_t at; (at = seen->find(wanted)) != std::string::npos;) {
            // Dropping everything through the match keeps the same request from being counted
            // again with the next bytes. The loop then looks for a further one in what is left.
            seen->erase(0, at + wanted.size());
            act(++*count);
        }
    };
}

void flip_first_byte(const fs::path& p) {
    std::string s = read_file(p);
    // Flips one bit and keeps the size, so that nothing but a comparison of contents can find the
    // change. A second call restores the file. The file needs at least one byte.
    s[0] = static_cast<char>(s[0] ^ 0x01);
    write_file(p, s);
}

void set_mtime_local(const fs::path& p, int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether summer time held on that date; a fixed 0 would
    // put summer dates an hour off.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(t)));
}

int count_of(const std::vector<std::string>& lines, const std::string& start) {
    int n = 0;
    // Each comparison adds 1 for a line with the prefix and 0 for another.
    for (const std::string& l : lines) n += l.rfind(start, 0) == 0;
    return n;
}

// The line of the screen that begins with `start` (empty when there is none).
std::string line_of(const std::string& screen, const std::string& start) {
    // Takes the last occurrence, which for a repeated line is the newest. If that one stands in
    // the middle of a line the result is empty, even when an earlier line begins so.
    const std::size_t at = screen.rfind(start);
    if (at == std::string::npos || (at > 0 && screen[at - 1] != '\n')) return {};
    // Without a newline after it, find gives npos, the length becomes huge and substr stops at the
    // end of the text.
    return screen.substr(at, screen.find('\n', at) - at);
}

bool ends_with(const std::string& s, std::string_view end) {
    // The length is checked first, since the subtraction would wrap round for a text shorter than
    // `end`.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(Verify, ASentCopyThatDiffersIsSentAgain) {
    Rig rig;
    rig.options.verify = true;
    const std::string data = blob(3000, 1);
    write_file(rig.pc_dir() / "A.DAT", data);
    const fs::path there = rig.handheld_dir() / "C" / "A.DAT";
    // With --verify a sent file is read back by an R request. The copy is spoiled just before the
    // first reading, so the first comparison fails; the second sending overwrites it and the
    // second reading finds it right.
    on_request(rig, 'R', "A.DAT", [&](int n) {
        if (n == 1) flip_first_byte(there);
    });
    EXPECT_EQ(rig.run({"/TX=A.DAT"}), 0);
    EXPECT_EQ(read_file(there), data);
    EXPECT_EQ(rig.requests('T').size(), 2u);
    EXPECT_EQ(rig.requests('R').size(), 2u);
    EXPECT_EQ(rig.log_lines(), (std::vector<std::string>{
                                   "Transmit A.DAT ",
                                   "WARNING: Transmit - A.DAT differs on the handheld, sending again (repeat 1 of 3).",
                                   "Transmit A.DAT "}));
    // The file's own line says that its copy was found the same.
    EXPECT_TRUE(ends_with(line_of(rig.screen(), "Sent A.DAT: 3000 bytes in "), " bytes/s, verified")) << rig.screen();
}

TEST(Verify, ASentCopyThatKeepsDifferingFailsWith12AndIsDeleted) {
    Rig rig;
    rig.options.verify = true;
    write_file(rig.pc_dir() / "A.DAT", blob(3000, 2));
    write_file(rig.pc_dir() / "B.DAT", "never sent");
    const fs::path there = rig.handheld_dir() / "C" / "A.DAT";
    // Every sending writes a good copy and every reading spoils it once, so no comparison can
    // succeed. That uses up the first try and 3 repeats, hence 4 T requests.
    on_request(rig, 'R', "A.DAT", [&](int) { flip_first_byte(there); });
    EXPECT_EQ(rig.run({"/TX=*.DAT"}), 12);
    EXPECT_EQ(rig.requests('T').size(), 4u) << "the file and 3 repeats";
    const std::vector<std::string> log = rig.log_lines();
    // Three warnings for four failed comparisons: a warning announces a repeat, and after the last
    // comparison the error comes in its place.
    EXPECT_EQ(count_of(log, "WARNING: Transmit - A.DAT differs on the handheld"), 3);
    EXPECT_EQ(count_of(log, "ERROR: Transmit - Communications Failure (the handheld's copy differs after 3 repeats)."),
              1);
    EXPECT_EQ(count_of(log, "WARNING: Transmit - A.DAT on the handheld could not be checked and was deleted."), 1);
    EXPECT_FALSE(fs::exists(there));
    // B.DAT matches the mask too, but the failure ends the run before its turn.
    EXPECT_FALSE(fs::exists(rig.handheld_dir() / "C" / "B.DAT"));
}

TEST(Verify, AReceivedFileIsReadTwiceAndReadAgainWhenTheCopiesDiffer) {
    Rig rig;
    rig.options.verify = true;
    const fs::path there = rig.handheld_dir() / "C" / "A.DAT";
    write_file(there, blob(5000, 3));
    // The first reading gets the original and the second the changed file, so they differ.
    // Readings three and four both get the changed file and agree, which makes four requests.
    on_request(rig, 'R', "A.DAT", [&](int n) {
        if (n == 2) flip_first_byte(there);
    });
    EXPECT_EQ(rig.run({"/RX=A.DAT"}), 0);
    EXPECT_EQ(rig.requests('R').size(), 4u) << "two reads, twice";
    EXPECT_EQ(read_file(rig.pc_dir() / "A.DAT"), read_file(there));
    EXPECT_EQ(
        count_of(rig.log_lines(), "WARNING: Receive - two copies of A.DAT differ, receiving again (repeat 1 of 3)."),
        1);
    EXPECT_TRUE(ends_with(line_of(rig.screen(), "Received A.DAT: 5000 bytes in "), " bytes/s, verified"))
        << rig.screen();
    // Without --verify, the line does not say so.
    rig.options.verify = false;
    // The hook is still in place, but this request is number five, so the file is left as it is.
    EXPECT_EQ(rig.run({"/RX=A.DAT"}), 0);
    EXPECT_TRUE(ends_with(line_of(rig.screen(), "Received A.DAT: 5000 bytes in "), " bytes/s")) << rig.screen();
}

TEST(Verify, AReceiveWhoseCopiesKeepDifferingFailsWith12AndKeepsTheLocalFile) {
    Rig rig;
    rig.options.verify = true;
    const fs::path there = rig.handheld_dir() / "C" / "A.DAT";
    write_file(there, blob(5000, 4));
    write_file(rig.pc_dir() / "A.DAT", "the old copy");
    // The flips alternate between two contents, so the two readings of a pair differ every time.
    // Four rounds of two readings make the 8 requests below.
    on_request(rig, 'R', "A.DAT", [&](int) { flip_first_byte(there); });
    EXPECT_EQ(rig.run({"/RX=A.DAT"}), 12);
    EXPECT_EQ(rig.requests('R').size(), 8u);
    EXPECT_EQ(read_file(rig.pc_dir() / "A.DAT"), "the old copy");
    EXPECT_EQ(count_of(rig.log_lines(), "ERROR: Receive - Communications Failure (two copies differ after 3 repeats)."),
              1);
    // The rejected copies must leave nothing behind: besides the old file, just the log and the
    // configuration may be here.
    for (const auto& e : fs::directory_iterator(rig.pc_dir())) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "A.DAT" || n == "OSTRXFR.LOG" || n == "OSTRXFR.CFG") << n << " left behind";
    }
}

TEST(Times, AReceivedFileHasTheDateAndTimeOfItsHandheldEntry) {
    Rig rig;
    const fs::path c = rig.handheld_dir() / "C";
    write_file(c / "OLD.DAT", "from 2003");
    // The seconds used here, 10 and 58, are even, so DOS times hold them and the comparison can be
    // exact.
    set_mtime_local(c / "OLD.DAT", 2003, 5, 6, 7, 8, 10);
    write_file(c / "NEW.DAT", "from 2024");
    set_mtime_local(c / "NEW.DAT", 2024, 12, 31, 23, 59, 58);
    // OLD.DAT comes twice, by name and by the mask, so its date must also be right after it
    // replaces a local copy.
    EXPECT_EQ(rig.run({"/RX=OLD.DAT", "/RX=*.DAT"}), 0);
    EXPECT_EQ(mtime(rig.pc_dir() / "OLD.DAT"), mtime(c / "OLD.DAT"));
    EXPECT_EQ(mtime(rig.pc_dir() / "NEW.DAT"), mtime(c / "NEW.DAT"));
}

// The handheld dates a file it takes by its own clock, which /DATE and /TIME set from the
// PC's: a sent file comes back with the time it was sent, and the PC's copy keeps its own.
TEST(Times, ARoundTripKeepsThePcTimeOfTheTransfer) {
    peers::olnk::OlnkConfig config;
    config.start_local_seconds = 978350400;  // 2001-01-01 12:00:00, until the PC sets it
    Rig rig(config);
    write_file(rig.pc_dir() / "A.DAT", blob(2000, 5));
    set_mtime_local(rig.pc_dir() / "A.DAT", 2010, 3, 4, 5, 6, 8);
    const std::time_t local_before = mtime(rig.pc_dir() / "A.DAT");
    // The queue runs in order, so the clock is set before the file goes out and gives the file its
    // date.
    EXPECT_EQ(rig.run({"/DATE", "/TIME", "/TX=A.DAT"}), 0);
    EXPECT_EQ(mtime(rig.pc_dir() / "A.DAT"), local_before);

    std::tm sent{};
    const std::time_t there = mtime(rig.handheld_dir() / "C" / "A.DAT");
    localtime_r(&there, &sent);
    std::tm pc_start{};
    const std::time_t start = Rig::kStart;
    gmtime_r(&start, &pc_start);  // the PC's DOS clock: local time taken as these seconds
    EXPECT_EQ(sent.tm_year, pc_start.tm_year);
    EXPECT_EQ(sent.tm_yday, pc_start.tm_yday);
    EXPECT_EQ(sent.tm_hour, pc_start.tm_hour);
    // The half minute allows for the time that connecting and sending take on the simulated clock.
    EXPECT_NEAR(sent.tm_min * 60 + sent.tm_sec, pc_start.tm_min * 60 + pc_start.tm_sec, 30);

    // Removed so that the time checked next can come from the receive alone.
    fs::remove(rig.pc_dir() / "A.DAT");
    EXPECT_EQ(rig.run({"/RX=A.DAT"}), 0);
    // Integer division rounds down to an even second: 1001 / 2 * 2 is 1000.
    EXPECT_EQ(mtime(rig.pc_dir() / "A.DAT"), there / 2 * 2) << "DOS times count in 2-second steps";
}

TEST(NoClobber, AnExistingLocalFileIsKeptAndTheRunEndsWithTheSkippedCode) {
    struct Case {
        bool no_clobber;
        int code;
        const char* one_after;
    };
    for (const Case c : {Case{true, kResultSkipped, "mine"}, Case{false, kResultOk, "theirs"}}) {
        SCOPED_TRACE(c.no_clobber);
        Rig rig;
        rig.options.no_clobber = c.no_clobber;
        rig.keep_tallies = true;
        write_file(rig.handheld_dir() / "C" / "ONE.DAT", "theirs");
        write_file(rig.handheld_dir() / "C" / "TWO.DAT", "two");
        write_file(rig.pc_dir() / "ONE.DAT", "mine");
        // /FREE stands behind the receive to show whether the queue goes on after a skipped file.
        EXPECT_EQ(rig.run({"/RX=*.DAT", "/FREE"}), c.code);
        EXPECT_EQ(read_file(rig.pc_dir() / "ONE.DAT"), c.one_after);
        EXPECT_EQ(read_file(rig.pc_dir() / "TWO.DAT"), "two");
        const std::string screen = rig.screen_without_spinner();
        EXPECT_EQ(screen.find("Skip ONE.DAT: a file of that name is here already.\n") != std::string::npos,
                  c.no_clobber)
            << screen;
        EXPECT_NE(screen.find("Free disk space on C:"), std::string::npos) << "a skip does not end the queue";
        // A kept ONE.DAT leaves the 3 bytes of TWO.DAT. Otherwise the 6 bytes of "theirs" are
        // added, which makes 9.
        EXPECT_NE(screen.find(c.no_clobber ? "Files sent 0, received 1, skipped 1; 3 bytes"
                                           : "Files sent 0, received 2, skipped 0; 9 bytes"),
                  std::string::npos)
            << screen;
    }
}

}  // namespace
}  // namespace ostrxfr
