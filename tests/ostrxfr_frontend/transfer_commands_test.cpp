// The transfer commands against the simulated handheld: screen, log, exit code and files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <ctime>
#include <filesystem>

#include "ostrxfr/frontend/listing_line.h"
#include "rig.h"

namespace ostrxfr {
namespace {

using ostrxfr_test::blob;
using ostrxfr_test::read_file;
using ostrxfr_test::Rig;
using ostrxfr_test::write_file;
namespace fs = std::filesystem;

TEST(Transmit, SendsEveryMatchingFileInFindOrder) {
    Rig rig;
    write_file(rig.pc_dir() / "A.DAT", blob(700, 1));
    // An empty file is still announced, requested and created on the handheld; it must not be
    // passed over for having no bytes.
    write_file(rig.pc_dir() / "B.DAT", "");
    write_file(rig.pc_dir() / "C.DAT", blob(257, 3));
    write_file(rig.pc_dir() / "NOTE.TXT", "not sent");
    fs::create_directories(rig.pc_dir() / "D.DAT");  // a directory is not found

    EXPECT_EQ(rig.run({"/TX=*.DAT"}), 0);
    EXPECT_EQ(rig.screen_without_spinner(), "Transmit A.DAT  \b\nTransmit B.DAT  \b\nTransmit C.DAT  \b\n");
    EXPECT_EQ(rig.log_lines(), (std::vector<std::string>{"Transmit A.DAT ", "Transmit B.DAT ", "Transmit C.DAT "}));
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"})
        EXPECT_EQ(read_file(rig.handheld_dir() / "C" / name), read_file(rig.pc_dir() / name)) << name;
    EXPECT_FALSE(fs::exists(rig.handheld_dir() / "C" / "NOTE.TXT"));
    // The length is given as 6 so that the closing NUL becomes part of the string. Built from the
    // literal alone, the string would end before it.
    EXPECT_EQ(rig.requests('T'), (std::vector<std::string>{std::string("A.DAT\0", 6), std::string("B.DAT\0", 6),
                                                           std::string("C.DAT\0", 6)}));
}

TEST(Transmit, MaskMatchingNothingWarnsWithoutTraffic) {
    Rig rig;
    write_file(rig.pc_dir() / "A.TXT", "x");
    // A mask without a match ends the queue with 28, so /DIR never runs. The screen still has the
    // blank line that separates commands.
    EXPECT_EQ(rig.run({"/TX=*.DAT", "/DIR"}), 28);
    EXPECT_EQ(rig.screen_without_spinner(), "WARNING: Transmit - file not found '*.DAT'.\n\n");
    EXPECT_EQ(rig.log_lines(), std::vector<std::string>{"WARNING: Transmit - file not found '*.DAT'."});
    EXPECT_TRUE(rig.peer->stats().requests.empty()) << "only the probe went out";
}

TEST(Receive, FetchesTheFilesAndSkipsTheDirectories) {
    Rig rig;
    const fs::path c = rig.handheld_dir() / "C";
    // The directories match *.* as well, so the receive has to tell them from files by their
    // entries and not by their names.
    fs::create_directories(c / "SUB1");
    fs::create_directories(c / "SUB2");
    write_file(c / "SUB1" / "INNER.DAT", "inner");
    write_file(c / "ONE.DAT", blob(3000, 1));
    write_file(c / "TWO.TXT", "");
    write_file(c / "THREE.BIN", blob(1024, 3));

    EXPECT_EQ(rig.run({"/RX=*.*"}), 0);
    const std::string screen = rig.screen_without_spinner();
    for (const char* name : {"ONE.DAT", "TWO.TXT", "THREE.BIN"}) {
        EXPECT_EQ(read_file(rig.pc_dir() / name), read_file(c / name)) << name;
        EXPECT_NE(screen.find("Receive " + std::string(name) + "  \b\n"), std::string::npos) << screen;
    }
    // One line for each of the three files, and none for the directories passed over.
    EXPECT_EQ(rig.log_lines().size(), 3u);
    EXPECT_FALSE(fs::exists(rig.pc_dir() / "SUB1"));
    EXPECT_FALSE(fs::exists(rig.pc_dir() / "SUB2"));
    EXPECT_EQ(rig.requests('R').size(), 3u);
}

TEST(Receive, FileTheHandheldCannotOpenEndsWith10) {
    Rig rig;
    const fs::path c = rig.handheld_dir() / "C";
    write_file(c / "GONE.DAT", "soon gone");
    write_file(c / "LATER.DAT", "never fetched");
    // The file disappears on the handheld after it was listed, just before the request.
    std::string seen;
    // Watches the PC's bytes before the handheld acts on them. The pieces are gathered because a
    // request may be split over several calls.
    rig.tap->before_bytes = [&](std::span<const std::uint8_t> bytes) {
        seen.append(bytes.begin(), bytes.end());
        // The length 10 counts the R, the eight characters of GONE.DAT and the NUL. The text stays
        // in the buffer, so later calls remove the file again, which does nothing once it is gone.
        if (seen.find(std::string("RGONE.DAT\0", 10)) != std::string::npos) fs::remove(c / "GONE.DAT");
    };
    EXPECT_EQ(rig.run({"/RX=*.DAT"}), 10);
    EXPECT_EQ(rig.screen_without_spinner(), "Receive GONE.DAT \nERROR: Receive - Unable to open file. \b\n");
    EXPECT_EQ(rig.log_lines(),
              (std::vector<std::string>{"Receive GONE.DAT ", "ERROR: Receive - Unable to open file."}));
    EXPECT_FALSE(fs::exists(rig.pc_dir() / "GONE.DAT"));
    // A file the handheld cannot open ends the whole receive, so the second match is not fetched.
    EXPECT_FALSE(fs::exists(rig.pc_dir() / "LATER.DAT"));
}

// Files on the PC may grow no larger than `bytes` while it lives (a full disk).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error that the program can report. This comes
        // before the limit is lowered.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit alone. The hard limit stays, so the destructor may raise the soft
        // one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: first the limit, then the signal's handler, so that the
    // default action is not back while the low limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    // The limit holds for the whole process, so keep the object's life short; everything the test
    // writes meanwhile falls under it.
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

TEST(Receive, FullLocalDiskEndsWith24AndLeavesNoPartialFile) {
    Rig rig;
    write_file(rig.handheld_dir() / "C" / "BIG.DAT", blob(12000, 5));
    int code = 0;
    {
        // 4096 bytes are fewer than the 12000 of BIG.DAT, so a write fails part way. The block
        // ends before the checks, which then run under the normal limit.
        FileSizeLimit limit(4096);
        code = rig.run({"/RX=BIG.DAT"});
    }
    EXPECT_EQ(code, 24);
    // The text in brackets is the system's own message for a file past the size limit.
    EXPECT_EQ(rig.screen_without_spinner(),
              "Receive BIG.DAT \nERROR: Receive - Unable to write file (File too large). \b\n");
    EXPECT_FALSE(fs::exists(rig.pc_dir() / "BIG.DAT"));
}

TEST(Receive, MaskMatchingNothingWarnsWith28) {
    Rig rig;
    // The name fits the mask, but a directory is not a file to receive, so this counts as no match
    // and no R request goes out.
    fs::create_directories(rig.handheld_dir() / "C" / "X.DAT");  // a directory only
    EXPECT_EQ(rig.run({"/RX=*.DAT"}), 28);
    EXPECT_EQ(rig.screen_without_spinner(), "WARNING: Receive - file not found '*.DAT'.\n");
    EXPECT_TRUE(rig.requests('R').empty());
}

TEST(Delete, DeletesTheListedFilesOnly) {
    Rig rig;
    const fs::path c = rig.handheld_dir() / "C";
    write_file(c / "A.DAT", "a");
    write_file(c / "B.DAT", "b");
    write_file(c / "KEEP.TXT", "k");
    EXPECT_EQ(rig.run({"/DEL=*.DAT"}), 0);
    EXPECT_EQ(rig.screen_without_spinner(), "Delete A.DAT\nDelete B.DAT\n");
    EXPECT_FALSE(fs::exists(c / "A.DAT"));
    EXPECT_FALSE(fs::exists(c / "B.DAT"));
    EXPECT_TRUE(fs::exists(c / "KEEP.TXT"));
    // The first run left no match, so the same command now warns and ends with 28.
    EXPECT_EQ(rig.run({"/DEL=*.DAT"}), 28);
    EXPECT_EQ(rig.screen_without_spinner(), "WARNING: Delete - file not found '*.DAT'.\n");
}

TEST(Listing, EmptyDirectoryPrintsNothing) {
    Rig rig;
    // An empty directory is a normal result with code 0, unlike a receive or delete whose mask
    // finds nothing, which gives 28.
    EXPECT_EQ(rig.run({"/DIR"}), 0);
    EXPECT_EQ(rig.screen_without_spinner(), "");
    EXPECT_TRUE(rig.log_lines().empty());
}

TEST(Listing, DirectoriesFirstThenFilesWithTwoDigitYears) {
    Rig rig;
    const fs::path c = rig.handheld_dir() / "C";
    fs::create_directories(c / "JOBS");
    write_file(c / "OLD.DAT", blob(1234, 1));
    // 14 March 2003, 09:26 local time
    std::tm when{};
    // Counted from 1900, so 103 is 2003; the months count from 0, so 2 is March.
    when.tm_year = 103;
    when.tm_mon = 2;
    when.tm_mday = 14;
    when.tm_hour = 9;
    when.tm_min = 26;
    when.tm_isdst = -1;
    const timeval times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
    ASSERT_EQ(::utimes((c / "OLD.DAT").c_str(), times), 0);

    EXPECT_EQ(rig.run({"/DIR"}), 0);
    const std::string screen = rig.screen_without_spinner();
    const std::size_t eol = screen.find('\n');
    ASSERT_NE(eol, std::string::npos) << screen;
    // The lines are split at the first newline. JOBS must be the first of them, which shows that
    // directories come before files.
    const std::string first = screen.substr(0, eol);
    const std::string second = screen.substr(eol + 1);
    // The mark takes 1 column, the name 12, the size 8, the date 8 and the time 5. Three blanks
    // between them make 37.
    EXPECT_EQ(first.size(), 37u);
    // The 22 characters after the mark end before the date, because the directory is dated
    // whenever the test made it.
    EXPECT_EQ(first.substr(1, 22), "JOBS            <DIR> ");
    EXPECT_EQ(second.substr(1), "OLD.DAT          1234 14/03/03 09:26\n");
}

TEST(Listing, LineLayoutTable) {
    struct Case {
        char mark;
        const char* name;
        std::uint32_t size;
        bool dir;
        std::uint16_t date, time;
        const char* line;
    };
    // Dates and times are packed as DOS does it: years since 1980 from bit 9, the month from bit
    // 5, then the day; hours from bit 11 and minutes from bit 5. So 20, 1 and 2 print as 02/01/00,
    // and 13 and 5 as 13:05. TOOLONGNAME.EXT is cut after 12 characters, which leaves the dot.
    const Case cases[] = {
        {' ', "A.DAT", 5, false, (20 << 9) | (1 << 5) | 2, (13 << 11) | (5 << 5),
         " A.DAT               5 02/01/00 13:05"},
        {'*', "LONGNAME.TXT", 99999999, false, (19 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5),
         "*LONGNAME.TXT 99999999 31/12/99 23:59"},
        // clang-format off
        {' ', "SUB", 0, true, (0 << 9) | (1 << 5) | 1, 0, " SUB             <DIR> 01/01/80 00:00"},
        {' ', "TOOLONGNAME.EXT", 1, false, (23 << 9) | (3 << 5) | 14, 0, " TOOLONGNAME.        1 14/03/03 00:00"},
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_EQ(format_listing_line(c.mark, c.name, c.size, c.dir, c.date, c.time), c.line);
    // A size of more than eight digits pushes the date right; the whole time stays.
    EXPECT_EQ(format_listing_line(' ', "HUGE.BIN", 123456789, false, (47 << 9) | (1 << 5) | 4, (14 << 11) | (59 << 5)),
              " HUGE.BIN     123456789 04/01/27 14:59");
    // The largest 32-bit size has ten digits, two more than its column, and must print unsigned. A
    // date of 0 has day 0 and month 0 of 1980 and is printed as it stands.
    EXPECT_EQ(format_listing_line('*', "LONGNAME.TXT", 0xFFFFFFFF, false, 0, (23 << 11) | (59 << 5)),
              "*LONGNAME.TXT 4294967295 00/00/80 23:59");
}

TEST(ChangeDirectory, LowerCaseDriveSelectsItAndShowsItsPath) {
    // The second argument names the drives that the simulated handheld has, here B: and C:.
    Rig rig({}, "BC");
    EXPECT_EQ(rig.run({"/CD=b:"}), 0);
    EXPECT_EQ(rig.screen_without_spinner(), "Path is B:\\\n");
    EXPECT_EQ(rig.log_lines(), std::vector<std::string>{"Path is B:\\"});
    EXPECT_EQ(rig.requests('X'), std::vector<std::string>{std::string(1, '\x02')});
}

TEST(ChangeDirectory, IntoSubdirectoryAndBack) {
    Rig rig;
    fs::create_directories(rig.handheld_dir() / "C" / "SURVEY");
    // The second command starts from where the first one led, so .. goes back to the root. The
    // empty line on the screen separates the two commands.
    EXPECT_EQ(rig.run({"/CD=SURVEY", "/CD=.."}), 0);
    EXPECT_EQ(rig.screen_without_spinner(), "Path is C:\\SURVEY\n\nPath is C:\\\n");
}

TEST(ChangeDirectory, MissingDirectoryKeepsThePathAndEndsWith27) {
    Rig rig;
    // The failed change prints the path that still holds and ends the queue with 27. /DIR must not
    // go on to list a directory the user did not ask for.
    EXPECT_EQ(rig.run({"/CD=NOSUCH", "/DIR"}), 27);
    EXPECT_EQ(rig.screen_without_spinner(), "ERROR: Unable to change directory to NOSUCH\nPath is C:\\\n\n");
    EXPECT_TRUE(rig.requests('D').empty());
}

TEST(ChangeDirectory, MissingDriveEndsWith26) {
    Rig rig;
    // The drive is dealt with before the path, so with no Q: the run ends with 26 and sends no S
    // request.
    EXPECT_EQ(rig.run({"/CD=Q:\\X"}), 26);
    EXPECT_EQ(rig.screen_without_spinner(), "ERROR: Unable to log onto drive Q:\n");
    EXPECT_TRUE(rig.requests('S').empty());
}

TEST(FreeSpace, ReportsTheCurrentDrive) {
    Rig rig;
    EXPECT_EQ(rig.run({"/FREE"}), 0);
    const std::string screen = rig.screen_without_spinner();
    const std::string head = "Free disk space on C: ", tail = " bytes\n";
    // Makes sure that at least one character stands between head and tail. The subtractions below
    // are unsigned and would wrap round on a shorter screen.
    ASSERT_GT(screen.size(), head.size() + tail.size()) << screen;
    EXPECT_EQ(screen.substr(0, head.size()), head);
    EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail);
    const std::string digits = screen.substr(head.size(), screen.size() - head.size() - tail.size());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << screen;
    EXPECT_EQ(rig.requests('F'), std::vector<std::string>{std::string(1, '\x02')});
}

TEST(DriveList, MarksTheCurrentDrive) {
    // Drive B: is left out, so the list must show the drives that exist and not simply count up
    // from A:.
    Rig rig({}, "ACD");
    EXPECT_EQ(rig.run({"/LISTDRIVES"}), 0);
    EXPECT_EQ(rig.screen_without_spinner(),
              "List of valid drives are :-\n"
              "\n           A:"
              "\n         > C: <   (current drive)"
              "\n           D:"
              "\n");
    EXPECT_TRUE(rig.log_lines().empty());
}

TEST(Connect, FindsAHandheldListeningAt9600AndSavesThatSpeed) {
    peers::olnk::OlnkConfig config;
    config.baud = 9600;
    Rig rig(config);
    EXPECT_EQ(rig.run({"/FREE"}), 0);
    const std::string screen = rig.screen_without_spinner();
    // The message has 31 characters and 51 backspaces follow, so the next text begins at position
    // 82, where the check below picks it up.
    EXPECT_EQ(screen.substr(0, 31 + 51), "Please wait ... Connecting ... " + std::string(51, '\b'));
    EXPECT_EQ(screen.substr(82, 30), "Connected at 9600             ");
    EXPECT_EQ(rig.log_lines().front(), "Connected at 9600                ");
    // The speed found is saved to the configuration in the program's folder, and the run below
    // relies on it to connect without a search.
    EXPECT_EQ(rig.saved_config(rig.prog_dir())->speed_index, 3);

    // The next run finds it at once.
    EXPECT_EQ(rig.run({"/FREE"}), 0);
    EXPECT_EQ(rig.screen_without_spinner().find("Connecting"), std::string::npos);
}

TEST(Connect, NoHandheldEndsWith20AndSaysWhereAndHowItLooked) {
    const std::string hint =
        "Check the cable, that the link software (OLNK) is running on the handheld, and the\n"
        "speed it expects (/BAUD=); ostrxfr --list-ports lists this PC's serial ports.\n";
    struct Case {
        std::vector<std::string> args;
        std::string device;
        std::string tried;
        std::int16_t speed;
    };
    // The speed to try first comes from the settings or from /BAUD, and the others follow from
    // fast to slow. With /BAUD=9600 the list therefore begins with 9600 and goes on with 38400. A
    // device set for the port is named in brackets.
    for (const Case& c : {Case{{"/DIR"}, "", "COM1 at 38400, 19200, 9600, 4800, 2400 and 1200", 5},
                          Case{{"/BAUD=9600", "/DIR"},
                               "/dev/ttyUSB0",
                               "COM1 (/dev/ttyUSB0) at 9600, 38400, 19200, 4800, 2400 and 1200",
                               3}}) {
        Rig rig;
        rig.options.port_devices[0] = c.device;
        // Takes the handheld off the serial port, so that no speed gets an answer.
        rig.machine.uart(0)->plug(nullptr);
        EXPECT_EQ(rig.run(c.args), 20);
        const std::string tried = "No answer on " + c.tried + " baud.\n";
        EXPECT_EQ(rig.screen_without_spinner(), "Please wait ... Connecting ... " + std::string(51, '\b') +
                                                    "ERROR: Could not connect to handheld.\n" + tried + hint);
        // The log takes the same sentence without its newline, which the substr cuts off. The hint
        // about the cable goes to the screen alone.
        EXPECT_EQ(rig.log_lines(), (std::vector<std::string>{"ERROR: Could not connect to handheld.",
                                                             tried.substr(0, tried.size() - 1)}));
        // The speed the run began with is in the saved configuration although nobody answered: 5
        // for 38400 and 3 for the 9600 given by /BAUD.
        EXPECT_EQ(rig.saved_config(rig.prog_dir())->speed_index, c.speed);
    }
}

TEST(Queue, RunsInOrderWithSeparatorsAndSetsDateAndTime) {
    Rig rig;
    write_file(rig.pc_dir() / "UP.DAT", "up");
    EXPECT_EQ(rig.run({"/DATE", "/TIME", "/TX=UP.DAT", "/DIR"}), 0);
    const std::string line = rig.screen_without_spinner();
    EXPECT_EQ(line.substr(0, 66), "Date set on handheld.\n\nTime set on handheld.\n\nTransmit UP.DAT  \b\n\n");
    EXPECT_EQ(rig.requests('Y').size(), 1u);
    EXPECT_EQ(rig.requests('Z').size(), 1u);
    EXPECT_NE(line.find("UP.DAT              2 "), std::string::npos) << line;
}

TEST(Listing, RunsOutOfMemoryEndsTheRunWith9) {
    Rig rig;
    for (int i = 0; i < 40; ++i) write_file(rig.handheld_dir() / "C" / ("F" + std::to_string(i) + ".DAT"), "x");
    // Leaves 100 bytes more than are in use now, too few for a listing of 40 files, so memory runs
    // out inside /DIR and not at the start.
    rig.machine.dos().set_memory_limit(rig.machine.dos().memory_in_use() + 100);
    EXPECT_EQ(rig.run({"/DIR"}), 9);
    EXPECT_EQ(rig.screen_without_spinner(), "ERROR: Insufficient memory.  (Directory)\n");
    // Even this early end has to go through the closing of the port, which leaves its modem
    // control register at 0.
    EXPECT_EQ(rig.machine.uart(0)->mcr(), 0) << "the port was closed";
    rig.machine.dos().set_memory_limit(std::nullopt);
}

}  // namespace
}  // namespace ostrxfr

namespace ostrxfr {
namespace {

TEST(Escape, AbortsATransmitWith22) {
    ostrxfr_test::Rig rig;
    ostrxfr_test::write_file(rig.pc_dir() / "A.DAT", std::string(2000, 'a'));
    ostrxfr_test::write_file(rig.pc_dir() / "B.DAT", "b");
    // 0x1B is the code of ESC and 0x01 its scan code. The key waits in the buffer before the run
    // starts, so the abort falls on the first file.
    rig.machine.keyboard().push({0x1B, 0x01});
    EXPECT_EQ(rig.run({"/TX=*.DAT"}), 22);
    EXPECT_EQ(rig.screen_without_spinner(), "Transmit A.DAT \nERROR: Transmit - User pressed ESC. \b\n");
    // ESC ends the whole command, so the second match is not sent either.
    EXPECT_FALSE(std::filesystem::exists(rig.handheld_dir() / "C" / "B.DAT"));
}

TEST(Escape, AbortsAReceiveWith22AndLeavesNoFile) {
    ostrxfr_test::Rig rig;
    ostrxfr_test::write_file(rig.handheld_dir() / "C" / "A.DAT", std::string(5000, 'a'));
    rig.machine.keyboard().push({0x1B, 0x01});
    EXPECT_EQ(rig.run({"/RX=A.DAT"}), 22);
    EXPECT_EQ(rig.screen_without_spinner(), "Receive A.DAT \nERROR: Receive - User pressed ESC. \b\n");
    // An aborted receive leaves nothing under the real name, not even the part that had already
    // come.
    EXPECT_FALSE(std::filesystem::exists(rig.pc_dir() / "A.DAT"));
}

}  // namespace
}  // namespace ostrxfr

namespace ostrxfr {
namespace {

// A termination signal the host hands to the program in the middle of a receive: the handheld
// is told, the temporary file goes, the old copy stays, the log says so, and the run ends
// with 128 + the signal within two seconds.
TEST(Signals, StopAReceiveAsEscDoesAndEndWith128PlusTheSignal) {
    struct Case {
        int signal;
        const char* line;
    };
    for (const Case c : {Case{SIGINT, "ERROR: Receive - Interrupted by SIGINT."},
                         Case{SIGTERM, "ERROR: Receive - Interrupted by SIGTERM."}}) {
        SCOPED_TRACE(c.line);
        ostrxfr_test::Rig rig;
        ostrxfr_test::write_file(rig.handheld_dir() / "C" / "BIG.DAT", ostrxfr_test::blob(200000, 1));
        ostrxfr_test::write_file(rig.pc_dir() / "BIG.DAT", "the old copy");
        // 3 seconds lie well inside the transfer, since 200000 bytes take far longer at the speeds
        // the program uses.
        const pc::Micros at = rig.machine.now() + 3 * pc::kMicrosPerSecond;
        // second_taken starts as true so that the hook offers the second signal once the first is
        // taken. The refusal sets it to false, which stops further offers and is what the test
        // checks.
        bool taken = false, second_taken = true;
        pc::Micros ended = 0;
        rig.machine.scheduler().schedule_at(at, [&] { taken = rig.machine.offer_host_signal(c.signal); });
        rig.tap->before_bytes = [&](std::span<const std::uint8_t>) {
            // A second signal while the first is being seen to ends the run at once.
            if (taken && second_taken) second_taken = rig.machine.offer_host_signal(c.signal);
            // Set again with each piece the PC sends, so after the run it holds the time of the
            // PC's last bytes. Against `at` this gives how long the stop took.
            ended = rig.machine.now();
        };
        EXPECT_EQ(rig.run({"/RX=BIG.DAT"}), 128 + c.signal);
        EXPECT_TRUE(taken);
        EXPECT_FALSE(second_taken);
        EXPECT_LT(ended - at, 2 * pc::kMicrosPerSecond);
        // The last request is the single byte 0xFF, so nothing more was asked of the handheld
        // after it.
        EXPECT_EQ(rig.peer->stats().requests.back(), std::vector<std::uint8_t>{0xFF}) << "the handheld was told";
        EXPECT_EQ(ostrxfr_test::read_file(rig.pc_dir() / "BIG.DAT"), "the old copy");
        for (const auto& e : std::filesystem::directory_iterator(rig.pc_dir()))
            EXPECT_NE(e.path().filename().string().rfind("OLRX", 0), 0u) << "temporary file left";
        const std::vector<std::string> log = rig.log_lines();
        EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end());
    }
}

}  // namespace
}  // namespace ostrxfr
