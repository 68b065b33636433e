// What a run does to the PC's folder when the folder or the handheld is not to be trusted:
// symlinks planted under the temporary or the target name, the program's own files, names
// the handheld cannot hold, sizes that differ from the listing, leftovers of a killed run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "rig.h"

namespace ostrxfr {
namespace {

using ostrxfr_test::read_file;
using ostrxfr_test::Rig;
using ostrxfr_test::write_file;
namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool has_temporary(const fs::path& dir) {
    for (const std::string& n : names_in(dir))
        if (n.rfind("OLRX", 0) == 0 && n.size() == 12 && n.substr(8) == ".$$$") return true;
    return false;
}

TEST(LocalFiles, ReceiveNeverWritesThroughASymlink) {
    Rig rig;
    write_file(rig.handheld_dir() / "C" / "A.TXT", "from the handheld");
    const fs::path elsewhere = rig.tmp.path() / "elsewhere.txt";
    write_file(elsewhere, "precious");

    // The temporary name of earlier versions, planted: the data still lands in A.TXT.
    fs::create_symlink(elsewhere, rig.pc_dir() / "OLRX0000.$$$");
    EXPECT_EQ(rig.run({"/RX=A.TXT"}), 0);
    EXPECT_FALSE(fs::is_symlink(rig.pc_dir() / "A.TXT"));
    EXPECT_EQ(read_file(rig.pc_dir() / "A.TXT"), "from the handheld");
    EXPECT_EQ(read_file(elsewhere), "precious");

    // A symlink as the target: refused with a line, and neither it nor what it points to changes.
    fs::remove(rig.pc_dir() / "A.TXT");
    fs::create_symlink(elsewhere, rig.pc_dir() / "A.TXT");
    EXPECT_EQ(rig.run({"/RX=A.TXT"}), kResultWriteFailed);
    EXPECT_NE(
        rig.screen().find("ERROR: Receive - Unable to write file (A.TXT here is not a plain file; left as it is)."),
        std::string::npos)
        << rig.screen();
    EXPECT_TRUE(fs::is_symlink(rig.pc_dir() / "A.TXT"));
    EXPECT_EQ(read_file(elsewhere), "precious");
    EXPECT_FALSE(has_temporary(rig.pc_dir()));
}

TEST(LocalFiles, ProgramsOwnFilesAreNeitherReceivedNorSent) {
    Rig rig;
    const fs::path c = rig.handheld_dir() / "C";
    write_file(c / "OSTRXFR.LOG", "the handheld's log");
    write_file(c / "OSTRXFR.CFG", std::string(20, 'x'));
    write_file(c / "DATA.TXT", "data");
    EXPECT_EQ(rig.run({"/RX=*.*"}), kResultSkipped);
    EXPECT_EQ(read_file(rig.pc_dir() / "DATA.TXT"), "data");
    const std::string log = read_file(rig.pc_dir() / "OSTRXFR.LOG");
    EXPECT_EQ(log.rfind("OSTRXFR.LOG", 0), 0u) << "still the program's own log";
    EXPECT_EQ(log.find("the handheld's log"), std::string::npos);
    for (const char* line : {"WARNING: Receive - OSTRXFR.LOG skipped: the program's own log file.\n",
                             "WARNING: Receive - OSTRXFR.CFG skipped: the program's own configuration file.\n"})
        EXPECT_NE(rig.screen().find(line), std::string::npos) << rig.screen();
    EXPECT_NE(read_file(rig.pc_dir() / "OSTRXFR.CFG"), std::string(20, 'x'));

    // A mask leaves them out; a name the handheld cannot hold is skipped, the rest goes.
    fs::remove_all(c);
    fs::create_directories(c);
    write_file(rig.pc_dir() / "OSTRXFR.CFG", read_file(rig.prog_dir() / "OSTRXFR.CFG"));
    write_file(rig.pc_dir() / "OLRX1A2B.$$$", "left by a crash");
    write_file(rig.pc_dir() / "longfilename.text", "long");
    write_file(rig.pc_dir() / "A.DAT", "a");
    EXPECT_EQ(rig.run({"/TX=*.*"}), kResultSkipped);
    EXPECT_EQ(names_in(c), (std::vector<std::string>{"A.DAT", "DATA.TXT"}));
    EXPECT_NE(rig.screen().find("WARNING: Transmit - longfilename.text skipped: not an 8.3 name"), std::string::npos)
        << rig.screen();
    EXPECT_EQ(rig.screen().find("OSTRXFR"), std::string::npos) << rig.screen();
    EXPECT_EQ(rig.screen().find("OLRX"), std::string::npos) << rig.screen();
}

TEST(LocalFiles, NamesThatAreOneDosNameAreSentOnceInUpperCase) {
    Rig rig;
    write_file(rig.pc_dir() / "A.DAT", "upper");
    write_file(rig.pc_dir() / "a.dat", "lower");
    write_file(rig.pc_dir() / "b.dat", "bee");
    write_file(rig.pc_dir() / "Dup.txt", "mixed");
    write_file(rig.pc_dir() / "DUP.TXT", "UPPER");
    EXPECT_EQ(rig.run({"/TX=*.DAT", "/TX=*.TXT"}), kResultSkipped);
    // DOS finds each name once, as it sorts first here; the handheld gets names as DOS gives them.
    EXPECT_EQ(rig.requests('T'), (std::vector<std::string>{std::string("A.DAT\0", 6), std::string("B.DAT\0", 6),
                                                           std::string("DUP.TXT\0", 8)}));
    const fs::path c = rig.handheld_dir() / "C";
    EXPECT_EQ(names_in(c), (std::vector<std::string>{"A.DAT", "B.DAT", "DUP.TXT"}));
    EXPECT_EQ(read_file(c / "A.DAT"), "upper");
    EXPECT_EQ(read_file(c / "DUP.TXT"), "UPPER");
    for (const char* line : {"WARNING: Transmit - a.dat skipped: it and A.DAT are one DOS name (A.DAT).\n",
                             "WARNING: Transmit - Dup.txt skipped: it and DUP.TXT are one DOS name (DUP.TXT).\n"})
        EXPECT_NE(rig.screen().find(line), std::string::npos) << rig.screen();
    EXPECT_NE(rig.screen().find("Transmit b.dat "), std::string::npos) << "shown as the host names it";
}

TEST(LocalFiles, ReadOnlyTargetSaysSoAndStaysAsItIs) {
    Rig rig;
    write_file(rig.handheld_dir() / "C" / "RO.DAT", "new");
    write_file(rig.pc_dir() / "RO.DAT", "kept");
    fs::permissions(rig.pc_dir() / "RO.DAT", fs::perms::owner_read);
    EXPECT_EQ(rig.run({"/RX=RO.DAT"}), kResultWriteFailed);
    EXPECT_NE(rig.screen().find("ERROR: Receive - Unable to write file (RO.DAT here is read-only; left as it is)."),
              std::string::npos)
        << rig.screen();
    EXPECT_EQ(read_file(rig.pc_dir() / "RO.DAT"), "kept");
    EXPECT_FALSE(has_temporary(rig.pc_dir()));
    fs::permissions(rig.pc_dir() / "RO.DAT", fs::perms::owner_write, fs::perm_options::add);
}

TEST(LocalFiles, SizeOtherThanTheListingsFailsTheFileAndKeepsTheOldCopy) {
    for (std::size_t sent : {std::size_t{300000}, std::size_t{3}}) {
        SCOPED_TRACE(sent);
        Rig rig;
        const fs::path remote = rig.handheld_dir() / "C" / "A.TXT";
        write_file(remote, "ten bytes!");
        write_file(rig.pc_dir() / "A.TXT", "old");
        // The file changes on the handheld between the listing and the receive.
        bool changed = false;
        rig.tap->before_bytes = [&](std::span<const std::uint8_t>) {
            if (changed || rig.requests('D').empty()) return;
            write_file(remote, std::string(sent, 'y'));
            changed = true;
        };
        EXPECT_EQ(rig.run({"/RX=A.TXT"}), kResultCommsFailure);
        EXPECT_NE(
            rig.screen().find("ERROR: Receive - Communications Failure (the size differs from the listed 10 bytes)."),
            std::string::npos)
            << rig.screen();
        EXPECT_EQ(read_file(rig.pc_dir() / "A.TXT"), "old");
        EXPECT_FALSE(has_temporary(rig.pc_dir()));
        // Grown: given up at the first block past the size (0xFF, the abort request, follows).
        EXPECT_EQ(rig.requests('\0').size(), sent > 10 ? 1u : 3u);
    }
}

TEST(LocalFiles, TemporaryFileGoesOnEveryWayOutAndCrashLeftoversAtTheNextReceive) {
    Rig rig;
    write_file(rig.handheld_dir() / "C" / "BIG.DAT", std::string(200000, 'b'));
    // Ended from outside mid-transfer, as a signal ends a run.
    rig.machine.scheduler().schedule_at(rig.machine.now() + 10 * pc::kMicrosPerSecond,
                                        [] { pc::terminate_process(128 + SIGTERM); });
    EXPECT_EQ(rig.run({"/RX=BIG.DAT"}), 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(rig.pc_dir() / "BIG.DAT"));
    EXPECT_FALSE(has_temporary(rig.pc_dir()));

    write_file(rig.pc_dir() / "OLRX0000.$$$", "crash");
    write_file(rig.pc_dir() / "OLRXBEEF.$$$", "crash");
    write_file(rig.pc_dir() / "OLRXNOTE.TXT", "the user's");
    write_file(rig.handheld_dir() / "C" / "A.TXT", "a");
    EXPECT_EQ(rig.run({"/RX=A.TXT"}), 0);
    EXPECT_EQ(names_in(rig.pc_dir()), (std::vector<std::string>{"A.TXT", "OLRXNOTE.TXT", "OSTRXFR.LOG"}));
}

TEST(LocalFiles, ReadOnlyFolderSaysWhy) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    Rig rig;
    write_file(rig.handheld_dir() / "C" / "A.TXT", "a");
    rig.run({"/DIR"});  // the log exists before the folder turns read-only
    fs::permissions(rig.pc_dir(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(rig.run({"/RX=A.TXT"}), kResultWriteFailed);
    fs::permissions(rig.pc_dir(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_NE(rig.screen().find("ERROR: Receive - Unable to write file (Permission denied)."), std::string::npos)
        << rig.screen();
}

}  // namespace
}  // namespace ostrxfr
