// --sync and --sync-up with the real executables: the simulated handheld on a pty (olnk-emu),
// ostrxfr on it run after run as a user runs it, a sync stopped by SIGTERM and gone on with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e_files.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

// Checks what each sync moves by comparing two folder trees under one fresh root: hh, which the
// emulator serves as the handheld's files, and pc, where ostrxfr runs. SetUp() fills both, a test
// adds files of its own, and start_handheld() then gives the pty name that run() and argv() put on
// the command line. The emulator stays up until TearDown(), so a later run meets what the earlier
// ones left on both sides, and the steps inside a test depend on their order. Runs are judged by
// exit status, by the line summary() cuts from the output and by the files on disk.
class SyncEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = cannot_run_on_ptys(); !why.empty()) GTEST_SKIP() << why;
        root_ = fresh_folder("ostrxfr-sync");
        ASSERT_FALSE(root_.empty());
        fs::create_directories(pc());
        fs::create_directories(hh() / "C" / "SURVEY");
        write_start_config(pc());  // every run starts at 38400 from a configuration of its own
        write_all(hh() / "C" / "A.DAT", blob(3000, 1));
        write_all(hh() / "C" / "B.TXT", "bee\r\n");
        write_all(hh() / "C" / "SURVEY" / "P1.DAT", "point");
    }
    // Runs after a skipped SetUp() too, when root_ is still empty and there is nothing to remove.
    // The emulator goes first because it was started in the folder that is then deleted.
    void TearDown() override {
        emu_.reset();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    fs::path pc() const { return root_ / "pc"; }
    fs::path hh() const { return root_ / "hh"; }
    fs::path back() const { return pc() / "back"; }

    // Failing to get a name is recorded here but does not stop the test, so callers assert that
    // the returned name is not empty before they use it.
    std::string start_handheld() {
        emu_ = std::make_unique<Child>(olnk_emu_on_pty(hh()), root_);
        std::string pty = pty_named(*emu_);
        EXPECT_FALSE(pty.empty()) << emu_->output();
        return pty;
    }
    std::vector<std::string> argv(const std::string& pty, const std::vector<std::string>& rest) const {
        std::vector<std::string> a{kOstrxfr.string(), "--com1=" + pty, "--quiet"};
        a.insert(a.end(), rest.begin(), rest.end());
        return a;
    }
    struct Result {
        int code = -1;
        std::string screen;
    };
    // The working folder is pc(), which is why a relative "back" or "up" on the command line means
    // pc()/back or pc()/up. A run that outlasts the timeout gives code -1, which matches no
    // expected status.
    Result run(const std::string& pty, const std::vector<std::string>& rest) {
        Child child(argv(pty, rest), pc());
        const std::optional<int> status = child.wait(kRunTimeoutMs);
        EXPECT_TRUE(status) << "ostrxfr did not end";
        return {status.value_or(-1), child.output()};
    }
    // Cuts from the first "Sync of " to the end of that line, or to the end of the output if no
    // newline follows. With no such line it returns an empty string, so the comparisons in the
    // tests fail instead of reading something else.
    static std::string summary(const std::string& screen) {
        const std::size_t at = screen.find("Sync of ");
        return at == std::string::npos ? std::string() : screen.substr(at, screen.find('\n', at) - at);
    }
    // A file that cannot be read by stat gives 0, far from any current time, so a missing copy
    // fails the comparison of times.
    static std::time_t mtime(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
    }

    fs::path root_;
    std::unique_ptr<Child> emu_;
};

TEST_F(SyncEndToEnd, TheSecondSyncReceivesNothingAndAChangedFileIsTheOnlyOneFetched) {
    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());
    Result r = run(pty, {"--sync=back"});  // the folder is made
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_EQ(read_all(back() / "A.DAT"), read_all(hh() / "C" / "A.DAT"));
    EXPECT_EQ(read_all(back() / "B.TXT"), "bee\r\n");
    // The fetched copy takes the handheld file's time, give or take one second.
    EXPECT_LE(std::abs(mtime(back() / "A.DAT") - mtime(hh() / "C" / "A.DAT")), 1);
    // Only the start of the line is compared, since the elapsed time after "in " varies. The 3005
    // bytes are A.DAT's 3000 and the 5 of "bee\r\n"; P1.DAT lies in the SURVEY subfolder and is
    // not counted.
    EXPECT_EQ(
        summary(r.screen).rfind("Sync of C:\\*.* into back: fetched 2, unchanged 0, skipped 0; 3005 bytes in ", 0), 0u)
        << r.screen;

    r = run(pty, {"--sync=back"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_EQ(r.screen.find("Receive "), std::string::npos) << r.screen;
    EXPECT_EQ(summary(r.screen).rfind("Sync of C:\\*.* into back: fetched 0, unchanged 2, skipped 0; 0 bytes in ", 0),
              0u)
        << r.screen;

    // The new text is 11 bytes against 5 in the local copy, so the size alone shows the change.
    write_all(hh() / "C" / "B.TXT", "bumblebee\r\n");
    r = run(pty, {"--sync=back", "--dry-run"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_NE(r.screen.find("Would receive B.TXT (size differs, 11 bytes)\n"), std::string::npos) << r.screen;
    // The dry run must leave the old copy in place, or the real run below would find nothing to
    // fetch.
    EXPECT_EQ(read_all(back() / "B.TXT"), "bee\r\n");

    r = run(pty, {"--sync=back", "*.*"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_EQ(r.screen.find("Receive A.DAT"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("Receive B.TXT"), std::string::npos) << r.screen;
    EXPECT_EQ(read_all(back() / "B.TXT"), "bumblebee\r\n");
    EXPECT_NE(summary(r.screen).find("fetched 1, unchanged 1, skipped 0; 11 bytes"), std::string::npos) << r.screen;

    // /CD= chooses the handheld's folder; --delete takes away what it does not have.
    r = run(pty, {"/CD=SURVEY", "--sync=back", "--delete"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_EQ(read_all(back() / "P1.DAT"), "point");
    // A.DAT and B.TXT are in the handheld's root but not in SURVEY, so they are the two counted as
    // deleted; P1.DAT is the one fetched.
    EXPECT_FALSE(fs::exists(back() / "A.DAT"));
    EXPECT_FALSE(fs::exists(back() / "B.TXT"));
    EXPECT_NE(
        summary(r.screen).find("Sync of C:\\SURVEY\\*.* into back: fetched 1, unchanged 0, skipped 0, deleted 2;"),
        std::string::npos)
        << r.screen;
}

TEST_F(SyncEndToEnd, ASyncStoppedBySigtermKeepsWhatArrivedAndTheNextGoesOnFromThere) {
    // Added before the emulator starts. C.BIN is large enough to be caught halfway, and D.TXT
    // comes after it to show that the next sync also reaches files the first never got to.
    write_all(hh() / "C" / "C.BIN", blob(40000, 3));  // A.DAT, B.TXT, C.BIN, D.TXT in that order
    write_all(hh() / "C" / "D.TXT", "last");
    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());
    {
        // The block ends this child before the next run opens the same pty.
        Child first(argv(pty, {"--sync=back"}), pc());
        ASSERT_TRUE(first.read_until([](const std::string& s) { return s.find("Receive C.BIN") != std::string::npos; },
                                     kRunTimeoutMs))
            << first.output();
        ::usleep(1000000);  // well into it: about 10 s at 38400
        first.terminate();
        // 143 is 128 + 15, the usual shell status for SIGTERM. The two files counted as fetched
        // are A.DAT and B.TXT; the broken C.BIN is not among them.
        EXPECT_EQ(first.wait(kRunTimeoutMs), std::optional<int>(143)) << first.output();
        EXPECT_NE(first.output().find("ERROR: Receive - Interrupted by SIGTERM."), std::string::npos) << first.output();
        EXPECT_NE(summary(first.output()).find("fetched 2, unchanged 0"), std::string::npos) << first.output();
    }
    EXPECT_EQ(read_all(back() / "A.DAT"), read_all(hh() / "C" / "A.DAT"));
    // A partial C.BIN must not stand under its final name, nor stay behind as a temporary file.
    EXPECT_FALSE(fs::exists(back() / "C.BIN"));
    for (const auto& e : fs::directory_iterator(back()))
        EXPECT_NE(e.path().filename().string().rfind("OLRX", 0), 0u) << "temporary file left";

    // The same emulator serves this run, so the handheld side must also recover from a transfer
    // cut off in the middle.
    const Result r = run(pty, {"--sync=back"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_EQ(r.screen.find("Receive A.DAT"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("Receive C.BIN"), std::string::npos) << r.screen;
    EXPECT_EQ(read_all(back() / "C.BIN"), read_all(hh() / "C" / "C.BIN"));
    EXPECT_EQ(read_all(back() / "D.TXT"), "last");
    // Fetched are C.BIN, from its beginning or not, and D.TXT; unchanged are A.DAT and B.TXT from
    // the stopped run.
    EXPECT_NE(summary(r.screen).find("fetched 2, unchanged 2"), std::string::npos) << r.screen;
}

TEST_F(SyncEndToEnd, SyncUpSendsWhatIsNewOrChangedAndThenNothing) {
    write_all(pc() / "up" / "NEW.DAT", blob(2000, 4));
    // The handheld already has a B.TXT of 5 bytes, so this one counts as changed while NEW.DAT is
    // new. A.DAT exists only on the handheld and adds to none of the counts.
    write_all(pc() / "up" / "B.TXT", "changed here");
    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());
    // The handheld's clock from this PC's first, so what it takes is dated after the local files.
    Result r = run(pty, {"/DATE", "/TIME", "--sync-up=up"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_EQ(read_all(hh() / "C" / "NEW.DAT"), read_all(pc() / "up" / "NEW.DAT"));
    EXPECT_EQ(read_all(hh() / "C" / "B.TXT"), "changed here");
    EXPECT_NE(summary(r.screen).find("Sync of up/*.* to C:\\: sent 2, unchanged 0, skipped 0;"), std::string::npos)
        << r.screen;
    EXPECT_EQ(r.screen.find("WARNING"), std::string::npos) << r.screen;

    // The clock is not set again: the dates the handheld gave the files in the first run must be
    // enough to leave both alone.
    r = run(pty, {"--sync-up=up"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_EQ(r.screen.find("Transmit "), std::string::npos) << r.screen;
    EXPECT_NE(summary(r.screen).find("sent 0, unchanged 2, skipped 0; 0 bytes"), std::string::npos) << r.screen;
}

TEST_F(SyncEndToEnd, ABadSyncCommandLineIsRefusedBeforeTheLineIsTouched) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--sync=back", "A.DAT", "B.DAT"}, "--sync takes one MASK, and 'B.DAT' is a second"},
        {{"--sync=back", "C:\\*.*"}, "without a drive or folder"},
        {{"--sync=back", "--sync-up=up"}, "--sync and --sync-up go one way each"},
        {{"--delete", "/DIR"}, "--delete goes with --sync or --sync-up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // No emulator is started here; the refusal has to come from the arguments alone, with
        // status 64.
        const Result r = run("/dev/null", c.args);
        EXPECT_EQ(r.code, 64) << r.screen;
        EXPECT_NE(r.screen.find(c.says), std::string::npos) << r.screen;
    }
    // Three of the cases name back as the target, and none may have created it.
    EXPECT_FALSE(fs::exists(back()));
}

}  // namespace
