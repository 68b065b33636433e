// The command line, the configuration file and the main flow, run as whole programs.
#include "ostrxfr/frontend/command_line.h"

#include <gtest/gtest.h>

#include "ostrxfr/frontend/program_identity.h"
#include "rig.h"

namespace ostrxfr {
namespace {

using ostrxfr_test::read_file;
using ostrxfr_test::Rig;
using ostrxfr_test::write_file;

// Expected usage screen, spelled out here rather than taken from the program, so a changed switch
// or wording has to be changed in both places. The tests compare it with the whole screen, so each
// blank and the final newline count.
std::string usage_text() {
    return "Valid command line parameters are :-"
           "\n  /PORT=comport           Where 'comport'     is 1 for COM1"
           "\n                                                 2 for COM2 etc"
           "\n  /IRQ=irqline            Where 'irqline'     is 4 for COM1 & COM3"
           "\n                                                 3 for COM2 & COM4"
           "\n  /ADDR=baseaddress       Where 'baseaddress' is 3F8 for COM1"
           "\n                                                 2F8 for COM2 etc"
           "\n  /BAUD=baudrate          Where 'baudrate'    is 38400 for PX/4 and Tolven 16"
           "\n                                                 19200 for Kirra,4800 for Tolven"
           "\n  /DOWNLOAD=handheld      Download OLNK software to handheld"
           "\n                          Where 'handheld'    is one of the following;"
           "\n                                                 PX4 , Tolven16, (no space)"
           "\n                                                 Kirra, Tolven."
           "\n  /TX=filemask            Transmit file(s)"
           "\n  /RX=filemask            Receive file(s)"
           "\n  /DEL=filemask           Delete file(s) on the handheld"
           "\n                          Where 'filemask' is a filename. Wildcards can be used"
           "\n  /FREE                   Display free disk space of handheld"
           "\n  /CD=[drive:]path        Change the handheld drive and/or path"
           "\n  /LISTDRIVES             List valid drives of handheld"
           "\n  /DIR                    Directory listing of current directory"
           "\n  /CFGPATH=[drive:]path   Where to find configuration file"
           "\n  /SHOW                   Show current configuration"
           "\n  /NOSCREEN               Do not display any screen output"
           "\n  /ABORT                  Exit handheld from OLNK"
           "\n  /DATE                   Set date on remote with PC date"
           "\n  /TIME                   Set time on remote with PC time"
           "\n\nostrxfr --help lists the host options: --com1=DEV (the serial line), --list-ports, ...\n";
}

// A command line that the parser refuses: its exit code and the one error line, which goes to
// the screen after the banner and to the log.
struct Refused {
    std::vector<std::string> args;
    int code;
    // Holds its newlines, since it is compared with everything on the screen after the banner.
    // Text after the first newline is a hint, as with the list of valid rates for /BAUD=57600.
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refused. A failing case is then printed as its switches instead of raw bytes.
void PrintTo(const Refused& r, std::ostream* os) {
    for (const std::string& a : r.args) *os << a << ' ';
}

class RefusedCommandLine : public ::testing::TestWithParam<Refused> {};

// Runs one refused command line on a fresh rig. The screen is compared in full, so an extra line
// of output fails the case as much as a wrong message does.
TEST_P(RefusedCommandLine, ExitsWithItsCodeAndMessage) {
    Rig rig;
    const Refused& c = GetParam();
    EXPECT_EQ(rig.run(c.args), c.code);
    EXPECT_EQ(rig.screen(), Rig::banner_text() + c.message);
    // The log keeps the error line; a hint after it is for the screen only.
    EXPECT_EQ(rig.log_lines(), std::vector<std::string>{c.message.substr(0, c.message.find('\n'))});
    // The refusal has to come before any talk with the handheld: neither a request nor a probe may
    // have reached the peer.
    EXPECT_TRUE(rig.peer->stats().requests.empty());
    EXPECT_EQ(rig.peer->stats().probes, 0u);
}

// Twenty switches fill the queue and the next one is refused. /DIR is a valid switch and differs
// from the others, so the error naming '/DIR' proves that exactly the twenty-first was turned
// away.
const std::vector<std::string> kTwentyOne = [] {
    std::vector<std::string> v(20, "/FREE");
    v.push_back("/DIR");
    return v;
}();

// Each case pairs a command line with its exit code and text. With /FREE /BOGUS /PORT=9 the answer
// is code 1 for /BOGUS and not 3 for the port, so the first bad switch decides. The file masks go
// one character over a limit: four letters in the extension, or nine before the dot. Known names
// are matched exactly, which is why PX-4 fails although PX4 is a handheld type.
INSTANTIATE_TEST_SUITE_P(
    Switches, RefusedCommandLine,
    ::testing::Values(
        Refused{{"/PORT=5"}, 3, "ERROR: Invalid port number.\n"},
        Refused{{"/PORT=12"}, 3, "ERROR: Invalid port number.\n"},
        Refused{{"/PORT="}, 3, "ERROR: Invalid port number.\n"}, Refused{{"/IRQ=9"}, 4, "ERROR: Invalid IRQ line.\n"},
        Refused{{"/IRQ=34"}, 4, "ERROR: Invalid IRQ line.\n"},
        Refused{{"/BAUD=57600"}, 5, "ERROR: Invalid baud rate.\nValid rates are: 1200 2400 4800 9600 19200 38400\n"},
        Refused{{"/DOWNLOAD=PX-4"}, 7, "ERROR: Invalid handheld type 'PX-4'.\n"},
        Refused{{"/TX=ABCDEFGH.TXTX"}, 6, "ERROR: Invalid filename 'ABCDEFGH.TXTX'.\n"},
        Refused{{"/RX=ABCDEFGHI.TXT"}, 6, "ERROR: Invalid filename 'ABCDEFGHI.TXT'.\n"},
        Refused{{"/DEL=ABCDEFGH.TXT1"}, 6, "ERROR: Invalid filename 'ABCDEFGH.TXT1'.\n"},
        Refused{{"/FREE", "/BOGUS", "/PORT=9"}, 1, "ERROR: Invalid parameter '/BOGUS'.\n"},
        Refused{{"/CD=ABCDEFGH\\IJKLM"}, 1, "ERROR: Invalid parameter '/CD=ABCDEFGH\\IJKLM'.\n"},
        Refused{kTwentyOne, 1, "ERROR: Invalid parameter '/DIR'.\n"},
        Refused{{"/CFGPATH="}, 2, "ERROR: Invalid config path.\n"},
        Refused{{"/CFGPATH=/no/such/folder"}, 2, "ERROR: Invalid config path.\n"},
        Refused{{"/CFGPATH=/" + std::string(80, 'x')}, 2, "ERROR: Invalid config path.\n"},
        Refused{{"/ADDR=2F8"}, 15, "ERROR: Invalid IRQ or ADDR.\n"}));

TEST(CommandLine, NoArgumentsOrQuestionMarkShowUsageAndTouchNothing) {
    // The first element is written with its type because the element type of the list is deduced
    // from it; the bare braces after it could not supply one. The last case shows that /? wins
    // over a switch that would otherwise cause traffic.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/?"}, {"/?", "/DIR"}}) {
        Rig rig;
        EXPECT_EQ(rig.run(args), 1);
        EXPECT_EQ(rig.screen(), Rig::banner_text() + usage_text());
        EXPECT_TRUE(rig.log_lines().empty());
        // A normal run saves the configuration on its way out. The usage exit must leave both
        // possible folders without one.
        EXPECT_FALSE(rig.saved_config(rig.prog_dir()));
        EXPECT_FALSE(rig.saved_config(rig.pc_dir()));
        EXPECT_EQ(rig.machine.uart(0)->mcr(), 0) << "port never opened";
    }
}

// Quiet drops the banner and keeps what was asked for, so the listing starts at the first
// character of the screen. The second run uses the same rig, and its screen is the usage alone:
// screen() gives the output of the latest run, not of both.
TEST(CommandLine, QuietShowsOnlyWhatTheSwitchesAskedFor) {
    Rig rig;
    rig.options.quiet = true;
    write_file(rig.handheld_dir() / "C" / "A.TXT", "abc");
    EXPECT_EQ(rig.run({"/DIR"}), 0);
    EXPECT_EQ(rig.screen().substr(0, 20), " A.TXT              ") << rig.screen();
    // The first newline is also the last character, which leaves room for one line only.
    EXPECT_EQ(rig.screen().find('\n'), rig.screen().size() - 1) << "one line, the listing: " << rig.screen();
    EXPECT_EQ(rig.run({}), 1);
    EXPECT_EQ(rig.screen(), usage_text()) << "quiet, the usage is still shown";
}

// Two runs on one rig: the first logs to a file outside both program folders, the second has an
// empty log file name, which turns logging off.
TEST(CommandLine, LogGoesWhereTheHostSaysOrNowhere) {
    Rig rig;
    const std::filesystem::path elsewhere = rig.tmp.path() / "elsewhere.log";
    rig.options.log_file = elsewhere.string();
    EXPECT_EQ(rig.run({"/FREE"}), 0);
    EXPECT_NE(read_file(elsewhere).find("Free disk space on C: "), std::string::npos) << read_file(elsewhere);
    rig.options.log_file = "";
    EXPECT_EQ(rig.run({"/BAUD=1"}), 5);
    // The file of the first run still exists, so it is searched for the second run's error. The
    // next two checks show that an empty name does not fall back to a log in either folder.
    EXPECT_EQ(read_file(elsewhere).find("Invalid baud rate"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(rig.pc_dir() / "OSTRXFR.LOG"));
    EXPECT_FALSE(std::filesystem::exists(rig.prog_dir() / "OSTRXFR.LOG"));
    EXPECT_NE(rig.screen().find("ERROR: Invalid baud rate.\n"), std::string::npos) << "the screen still has it";
}

// /NOSCREEN takes away the banner that /? alone would show first, but not the usage text itself.
TEST(CommandLine, UsageIsShownEvenWithoutScreenOutput) {
    Rig rig;
    EXPECT_EQ(rig.run({"/?", "/NOSCREEN"}), 1);
    EXPECT_EQ(rig.screen(), usage_text());
}

// A colon does the work of the equals sign, and lower case is accepted. The run fails with 15 for
// want of a UART, yet the settings are saved, so a failing port does not lose them.
TEST(CommandLine, PortAndBaudWithColonAreSavedInProgramDirectory) {
    Rig rig;
    EXPECT_EQ(rig.run({"/port:2", "/baud=19200"}), 15) << "COM2 has no UART in this rig";
    auto saved = rig.saved_config(rig.prog_dir());
    ASSERT_TRUE(saved);
    // Both values are indexes from 0: port 2 is stored as 1, and 19200 is the fifth of the rates
    // 1200, 2400, 4800, 9600, 19200, 38400, so it is stored as 4.
    EXPECT_EQ(saved->port_index, 1);
    EXPECT_EQ(saved->speed_index, 4);
    EXPECT_FALSE(rig.saved_config(rig.pc_dir()));
}

TEST(CommandLine, AcceptedSwitchesEndWithoutTrafficWhenNothingIsQueued) {
    // The switches to run, then the IRQ line of the first port and the speed index expected in the
    // saved configuration.
    struct Case {
        std::vector<std::string> args;
        std::int16_t irq0;
        std::int16_t speed;
    };
    // /IRQ=0 and /ADDR=zz are accepted but change nothing: the first port keeps IRQ 4 and address
    // 3F8. That differs from /IRQ=9, which is refused with code 4. Speed index 5 is the built-in
    // 38400, and /baud=1200 gives index 0.
    for (const Case& c : {Case{{"/IRQ=0"}, 4, 5}, Case{{"/BAUD=38400"}, 4, 5}, Case{{"/baud=1200"}, 4, 0},
                          Case{{"/IRQ=4", "/ADDR=3f8"}, 4, 5}, Case{{"/ADDR=zz"}, 4, 5}}) {
        Rig rig;
        EXPECT_EQ(rig.run(c.args), 0) << c.args[0];
        EXPECT_EQ(rig.screen(), Rig::banner_text());
        auto saved = rig.saved_config(rig.prog_dir());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->irq_line[0], c.irq0);
        EXPECT_EQ(saved->base_address[0], 0x3F8);
        EXPECT_EQ(saved->speed_index, c.speed);
        // These switches only change settings. With nothing queued the handheld is not even
        // probed.
        EXPECT_EQ(rig.peer->stats().probes, 0u);
    }
}

// The note set on the rig is printed in brackets after the program directory, as the last line of
// the /SHOW output.
TEST(CommandLine, ShowSaysWhichFolderTheProgramDirectoryIs) {
    Rig rig;
    rig.program_dir_note = "this user's configuration folder";
    EXPECT_EQ(rig.run({"/SHOW"}), 0);
    const std::string line = "Program directory: " + rig.prog_dir().string() + "/ (this user's configuration folder)\n";
    const std::string screen = rig.screen_after_banner();
    // Has to be an ASSERT: with a screen shorter than the line, the unsigned subtraction below
    // would wrap round and substr would throw instead of giving a readable failure.
    ASSERT_GE(screen.size(), line.size()) << screen;
    EXPECT_EQ(screen.substr(screen.size() - line.size()), line) << screen;
}

// Without a configuration file the table holds the built-in ports, with the arrows and the speed
// on the selected one. /SHOW needs no traffic, but like other runs it saves the configuration when
// it ends, in the program directory.
TEST(CommandLine, ShowAloneReportsWithoutTraffic) {
    Rig rig;
    EXPECT_EQ(rig.run({"/SHOW"}), 0);
    EXPECT_EQ(rig.screen_after_banner(),
              "  PORT   IRQ    ADDR"
              "\n >> 1     4     03F8 <<   running at 38400 baud."
              "\n    2     3     02F8 "
              "\n    3     4     03E8 "
              "\n    4     3     02E8 "
              "\n");
    EXPECT_TRUE(rig.peer->stats().requests.empty());
    EXPECT_EQ(rig.peer->stats().probes, 0u);
    EXPECT_FALSE(rig.saved_config(rig.pc_dir()));
    EXPECT_TRUE(rig.saved_config(rig.prog_dir())) << "saved on the way out";
}

// Text after a known switch name is ignored, so /dirx lists and /NoScreenPlease silences the
// screen. The mask a.dat is turned into A.DAT.
TEST(CommandLine, SwitchesMatchByTheirBeginningInAnyCase) {
    Rig rig;
    // The file is empty but must exist, otherwise /tx= would end with a file-not-found warning and
    // send no 'T' request.
    write_file(rig.pc_dir() / "A.DAT", "");
    EXPECT_EQ(rig.run({"/dirx", "/tx=a.dat", "/NoScreenPlease"}), 0);
    EXPECT_EQ(rig.screen(), " \b") << "only the blank over the spinner, which goes straight to the console";
    EXPECT_EQ(rig.requests('C').size(), 2u) << "the listing asks for the count twice when it is 0";
    EXPECT_EQ(rig.requests('T').size(), 1u);
    // The log still gets the transmit line with the screen switched off, and the blank after the
    // name belongs to it.
    EXPECT_EQ(rig.log_lines(), std::vector<std::string>{"Transmit A.DAT "});
}

// Eight, a dot and three make 12 characters, the longest plain name that passes. Code 28 instead
// of 6 shows that the mask got through the parser and the search for the file failed later.
TEST(CommandLine, TwelveCharacterMaskIsAccepted) {
    Rig rig;
    EXPECT_EQ(rig.run({"/TX=ABCDEFGH.TXT"}), 28);
    EXPECT_EQ(rig.screen_after_banner(), "WARNING: Transmit - file not found 'ABCDEFGH.TXT'.\n");
}

// The type is matched in any case and gives the file name KIRRA.BIN in the program directory.
// Unlike the hint after a refused switch, the second line here goes to the log too.
TEST(CommandLine, DownloadOfKirraLooksForItsImage) {
    Rig rig;
    EXPECT_EQ(rig.run({"/DOWNLOAD=kirra"}), 8);
    const std::string where = "Looked for it in " + rig.prog_dir().string() + "/ (No such file or directory).";
    EXPECT_EQ(rig.screen_after_banner(), "ERROR: Could not open 'KIRRA.BIN'.\n" + where + "\n");
    EXPECT_EQ(rig.log_lines(), (std::vector<std::string>{"ERROR: Could not open 'KIRRA.BIN'.", where}));
}

// The download is carried out first, and only then is the queued /DIR refused with code 14. Both
// messages therefore appear, in that order, and no 'D' request is sent.
TEST(CommandLine, DownloadThenCommunicationIsRefusedAfterTheDownload) {
    peers::olnk::OlnkConfig config;
    // Set before the rig is built, since the peer gets its configuration at construction. In this
    // mode it keeps the software it receives for loaded_image().
    config.loader = true;
    Rig rig(config);
    const std::string image(3000, '\x5A');
    write_file(rig.prog_dir() / "T16PX4.BIN", image);
    EXPECT_EQ(rig.run({"/DOWNLOAD=PX4", "/DIR"}), 14);
    EXPECT_EQ(rig.screen_after_banner(),
              "Software download to PX4 completed.\nERROR: Cannot do communications after downloading software.\n");
    EXPECT_EQ(rig.log_lines(),
              (std::vector<std::string>{"Software download to PX4 completed.",
                                        "ERROR: Cannot do communications after downloading software."}));
    const auto& loaded = rig.peer->loaded_image();
    EXPECT_EQ(loaded.size(), image.size());
    const std::string got(loaded.begin(), loaded.end());
    // With both ends given, mismatch stops at the shorter range, so a cut-off image could still
    // match to its end. The size check above covers that case. When all bytes agree, the offset
    // below equals got.size(); otherwise it is the position of the first wrong byte.
    const auto diff = std::mismatch(got.begin(), got.end(), image.begin(), image.end());
    EXPECT_EQ(diff.first - got.begin(), static_cast<std::ptrdiff_t>(got.size())) << "first difference";
    if (diff.first != got.end()) ADD_FAILURE() << "got " << int(static_cast<unsigned char>(*diff.first));
    EXPECT_TRUE(rig.requests('D').empty());
}

// /DATE is done with one 'Y' request, then /ABORT makes the handheld quit, so /DIR behind it is
// dropped without a request. The run returns 29 although both steps succeeded. The blank lines
// after the messages are for the screen only.
TEST(CommandLine, DateThenAbortEndsTheQueueWith29) {
    Rig rig;
    EXPECT_EQ(rig.run({"/DATE", "/ABORT", "/DIR"}), 29);
    EXPECT_EQ(rig.screen_after_banner(), "Date set on handheld.\n\nData transfer completed on handheld.\n\n");
    EXPECT_EQ(rig.log_lines(),
              (std::vector<std::string>{"Date set on handheld.", "Data transfer completed on handheld."}));
    EXPECT_EQ(rig.requests('Y').size(), 1u);
    EXPECT_TRUE(rig.peer->has_quit());
    EXPECT_TRUE(rig.requests('D').empty());
}

TEST(CommandLine, ConfigFileIsRewrittenWhereItLives) {
    {  // only in the program directory: that one is updated
        // The second run names only the port. Speed index 3, which is 9600, must survive it, so
        // the saved file is read before it is written again.
        Rig rig;
        EXPECT_EQ(rig.run({"/BAUD=9600"}), 0);
        EXPECT_EQ(rig.run({"/PORT=1"}), 0);
        EXPECT_EQ(rig.saved_config(rig.prog_dir())->speed_index, 3) << "kept from the first run";
        EXPECT_FALSE(rig.saved_config(rig.pc_dir()));
    }
    {  // in the working directory: that one is updated, none is made in the program directory
        Rig rig;
        // Starts from the built-in values and changes only the speed, so index 2 coming back as
        // 4800 baud can have come from this file alone.
        TransferConfig c;
        c.speed_index = 2;
        const auto image = encode_config(c);
        write_file(rig.pc_dir() / "OSTRXFR.CFG", std::string(image.begin(), image.end()));
        EXPECT_EQ(rig.run({"/PORT=1", "/SHOW"}), 0);
        EXPECT_NE(rig.screen().find("running at 4800 baud."), std::string::npos);
        EXPECT_EQ(rig.saved_config(rig.pc_dir())->speed_index, 2);
        EXPECT_FALSE(rig.saved_config(rig.prog_dir()));
    }
    {  // under /CFGPATH=: found (log only), read and updated there
        Rig rig;
        TransferConfig c;
        c.speed_index = 1;
        const auto image = encode_config(c);
        write_file(rig.tmp.path() / "cfg" / "OSTRXFR.CFG", std::string(image.begin(), image.end()));
        // The folder is passed without a closing slash, in the case it has on disk. The log shows
        // it in capitals with a backslash before the file name, so the expected text is built the
        // same way.
        const std::string dir = (rig.tmp.path() / "cfg").string();
        EXPECT_EQ(rig.run({"/CFGPATH=" + dir, "/BAUD=4800"}), 0);
        EXPECT_EQ(rig.screen(), Rig::banner_text());
        std::string upper = dir + "\\OSTRXFR.CFG";
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char from a path may have.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(rig.log_lines(), std::vector<std::string>{"Found config file " + upper});
        // The file held index 1 and /BAUD=4800 makes it 2, so this folder's file was written and
        // not just read.
        EXPECT_EQ(rig.saved_config(rig.tmp.path() / "cfg")->speed_index, 2);
        EXPECT_FALSE(rig.saved_config(rig.prog_dir()));
    }
}

// Values out of range are replaced and not reported: the run ends with 0, and the table is the
// same as /SHOW gives with no file at all.
TEST(CommandLine, OutOfRangeConfigValuesFallBackToBuiltIns) {
    Rig rig;
    const std::uint8_t bad[20] = {9, 0, 0, 0, 0xF8, 2, 0xE8, 3, 0xE8, 2, 40, 0, 3, 0, 4, 0, 3, 0, 7, 0};
    write_file(rig.pc_dir() / "OSTRXFR.CFG", std::string(reinterpret_cast<const char*>(bad), 20));
    EXPECT_EQ(rig.run({"/SHOW"}), 0);
    EXPECT_EQ(rig.screen_after_banner(),
              "  PORT   IRQ    ADDR"
              "\n >> 1     4     03F8 <<   running at 38400 baud."
              "\n    2     3     02F8 "
              "\n    3     4     03E8 "
              "\n    4     3     02E8 "
              "\n");
}

// A file that ends early is used as far as it goes. The port choice is taken from it, while the
// address, IRQ and speed shown are built in. /SHOW prints before the missing UART ends the run
// with 15.
TEST(CommandLine, ShortConfigFileLeavesTheRestBuiltIn) {
    Rig rig;
    const std::uint8_t part[3] = {1, 0, 0x55};
    write_file(rig.pc_dir() / "OSTRXFR.CFG", std::string(reinterpret_cast<const char*>(part), 3));
    EXPECT_EQ(rig.run({"/SHOW"}), 15) << "COM2 has no UART in this rig";
    EXPECT_NE(rig.screen().find(" >> 2     3     02F8 <<   running at 38400 baud."), std::string::npos);
}

// The argument comes first, the switch second. The argument must contain the whole switch in any
// case, so /DI is too short for /DIR while /DIRX passes. An equals sign in the switch also accepts
// a colon, but not a dash.
TEST(CommandLine, SwitchMatchingTable) {
    EXPECT_TRUE(matches_switch("/port:2", "/PORT="));
    EXPECT_TRUE(matches_switch("/PORT=2", "/PORT="));
    EXPECT_TRUE(matches_switch("/DIRX", "/DIR"));
    EXPECT_FALSE(matches_switch("/DI", "/DIR"));
    EXPECT_FALSE(matches_switch("/PORT-2", "/PORT="));
    EXPECT_FALSE(matches_switch("PORT=2", "/PORT="));
}

}  // namespace
}  // namespace ostrxfr

namespace ostrxfr {
namespace {

TEST(Banner, AnEarlierBannerAtTheLeftEdgeOfAnyRowIsFound) {
    const std::string title(kTitle);
    // Makes the row reader that rows_show_banner calls with a row number from 0. The rows are
    // captured by copy because the parameter is gone when the reader is used.
    auto screen = [](std::vector<std::string> rows) {
        return [rows](int r) { return rows[static_cast<std::size_t>(r)]; };
    };
    // The title counts in any of the rows and with any version text behind it. One blank before it
    // is enough to miss, and with a count of 2 the title in the third row is not looked at. A row
    // with only the first 39 characters of the title is no banner either.
    EXPECT_TRUE(rows_show_banner(3, screen({"C:\\>ostrxfr", title + "  Version 2.00", ""})));
    EXPECT_FALSE(rows_show_banner(3, screen({"", " " + title, ""})));
    EXPECT_FALSE(rows_show_banner(2, screen({"", "", title})));
    EXPECT_FALSE(rows_show_banner(1, screen({title.substr(0, 39)})));
}

}  // namespace
}  // namespace ostrxfr
