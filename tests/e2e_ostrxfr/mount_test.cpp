// ostrxfr --mount on a real FUSE mount: the simulated handheld on a pty (olnk-emu), the
// mount served by the real executable, and the everyday commands (ls, cat, cp, rm, df) run
// on it as a user runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_files.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

// Whether this host lets a FUSE file system be mounted here: the device opens, and either
// this is root or fusermount3 can do the mount.
std::string fuse_unusable() {
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return "/dev/fuse cannot be opened here";
    ::close(fd);
    if (::geteuid() != 0 && ::access("/usr/bin/fusermount3", X_OK) != 0 && ::access("/bin/fusermount3", X_OK) != 0)
        return "no fusermount3 here";
    return {};
}

bool mounted(const fs::path& dir) {
    const std::string mounts = read_all("/proc/self/mounts");
    std::string entry = " ";
    entry += dir.string();
    entry += " fuse";
    return mounts.find(entry) != std::string::npos;
}

class OstrxfrMount : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kOstrxfr) || !fs::exists(kOlnkEmu)) GTEST_SKIP() << "ostrxfr or olnk-emu not built";
        if (const std::string why = fuse_unusable(); !why.empty()) GTEST_SKIP() << why << ": the mount is not tried";
        root_ = fresh_folder("ostrxfr-mount-e2e");
        ASSERT_FALSE(root_.empty());
        for (const fs::path& p : {pc(), hh() / "C" / "SURVEY", hh() / "D", mnt(), tmp(), root_ / "home"})
            fs::create_directories(p);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
        ::setenv("TMPDIR", tmp().c_str(), 1);  // where the mount's private cache goes
        write_start_config(pc());
    }
    void TearDown() override {
        if (emu_) emu_->send(SIGCONT);
        mount_.reset();
        if (!root_.empty() && mounted(mnt()))
            shell("fusermount3 -u -z " + mnt().string() + " || umount -l " + mnt().string());
        emu_.reset();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    fs::path pc() const { return root_ / "pc"; }
    fs::path hh() const { return root_ / "hh"; }
    fs::path mnt() const { return root_ / "m"; }
    fs::path tmp() const { return root_ / "tmp"; }

    // The handheld on a new pty, and ostrxfr serving it at mnt() once it says it is mounted.
    void start_mount() {
        emu_ = std::make_unique<Child>(olnk_emu_on_pty(hh()), root_);
        const std::string pty = pty_named(*emu_);
        ASSERT_FALSE(pty.empty()) << emu_->output();
        mount_ = std::make_unique<Child>(
            std::vector<std::string>{kOstrxfr.string(), "--com1=" + pty, "--mount=" + mnt().string()}, pc());
        ASSERT_TRUE(mount_->read_until(
            [](const std::string& s) { return s.find("is mounted on") != std::string::npos; }, kStartTimeoutMs))
            << mount_->output();
        ASSERT_TRUE(mounted(mnt()));
    }

    struct Shell {
        int code = -1;
        std::string output;
    };
    // A command line run by sh in the test's folder, as a user types it.
    // Its output goes through a file: a pipe's is read only in part once the command ends.
    Shell shell(const std::string& command) {
        const fs::path out = root_ / "shell.out";
        Child c({"/bin/sh", "-c", "{ " + command + "\n} > " + out.string() + " 2>&1"}, root_);
        Shell r;
        r.code = c.wait(kRunTimeoutMs).value_or(-1);
        r.output = read_all(out);
        return r;
    }
    // Byte for byte, said briefly when not (the files are too long to print).
    static ::testing::AssertionResult same(const std::string& got, const std::string& want) {
        if (got == want) return ::testing::AssertionSuccess();
        std::size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        return ::testing::AssertionFailure()
               << got.size() << " bytes, " << want.size() << " expected, first difference at " << at
               << (got.size() < 200 ? ": " + got : std::string());
    }
    std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    fs::path root_;
    std::unique_ptr<Child> emu_, mount_;
    SavedEnvironment env_{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"};
};

TEST_F(OstrxfrMount, ServesTheEverydayCommandsAndUnmountsOnSigterm) {
    const std::string data = blob(5000, 3), text = "survey point 1\r\n", local = blob(3000, 4);
    write_all(hh() / "C" / "SURVEY" / "DATA.BIN", data);
    write_all(hh() / "C" / "OLD.TXT", text);
    write_all(hh() / "C" / "KEEP.TXT", "kept");
    write_all(root_ / "LOCAL.DAT", local);
    ASSERT_NO_FATAL_FAILURE(start_mount());
    const std::string m = mnt().string();

    // The drives as folders, and the listing's sizes.
    const Shell top = shell("ls " + m);
    EXPECT_EQ(top.output, "C\nD\n");
    const Shell ls = shell("ls -l " + m + "/C " + m + "/C/SURVEY");
    EXPECT_EQ(ls.code, 0) << ls.output;
    EXPECT_NE(ls.output.find(" 16 "), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find(" OLD.TXT\n"), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find("drwx"), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find(" 5000 "), std::string::npos) << ls.output;

    // cat is byte-exact, and a look-up folds case as DOS does; cp out likewise.
    EXPECT_TRUE(same(shell("cat " + m + "/c/survey/data.bin").output, data));
    EXPECT_EQ(shell("cp " + m + "/C/OLD.TXT " + (root_ / "OUT.TXT").string()).code, 0);
    EXPECT_EQ(read_all(root_ / "OUT.TXT"), text);

    // cp in: the file appears on the handheld, and in the listing at once.
    const Shell in = shell("cp LOCAL.DAT " + m + "/C/SURVEY/LOCAL.DAT && ls -l " + m + "/C/SURVEY");
    EXPECT_EQ(in.code, 0) << in.output;
    EXPECT_TRUE(same(read_all(hh() / "C" / "SURVEY" / "LOCAL.DAT"), local));
    EXPECT_NE(in.output.find(" 3000 "), std::string::npos) << in.output;
    EXPECT_EQ(shell("cmp LOCAL.DAT " + m + "/C/SURVEY/LOCAL.DAT").code, 0);

    // rm deletes on the handheld; df shows the drive's free space.
    EXPECT_EQ(shell("rm " + m + "/C/OLD.TXT").code, 0);
    EXPECT_FALSE(fs::exists(hh() / "C" / "OLD.TXT"));
    EXPECT_EQ(shell("ls " + m + "/C").output.find("OLD.TXT"), std::string::npos);
    const Shell df = shell("df " + m);
    EXPECT_EQ(df.code, 0) << df.output;
    EXPECT_NE(df.output.find("handheld"), std::string::npos) << df.output;

    // What the handheld cannot hold or do fails with a clear error, and nothing reaches it.
    struct Refused {
        std::string command, error;
    };
    const Refused refused[] = {
        {"cp LOCAL.DAT " + m + "/C/LONGFILENAME.DAT", "File name too long"},
        {"cp LOCAL.DAT " + m + "/C/DATA.LONG", "File name too long"},
        {"touch " + m + "/C/A+B.TXT", "Invalid argument"},
        {"touch " + m + "/C/A.B.C", "Invalid argument"},
        {"mkdir " + m + "/C/NEWDIR", "Operation not supported"},
        {"mv " + m + "/C/KEEP.TXT " + m + "/C/MOVED.TXT", "Operation not supported"},
    };
    for (const Refused& r : refused) {
        const Shell s = shell(r.command);
        EXPECT_NE(s.code, 0) << r.command;
        EXPECT_NE(s.output.find(r.error), std::string::npos) << r.command << ": " << s.output;
    }
    for (const char* name : {"LONGFILE.DAT", "DATA.LON", "NEWDIR", "MOVED.TXT"})
        EXPECT_FALSE(fs::exists(hh() / "C" / name)) << name;
    EXPECT_TRUE(fs::exists(hh() / "C" / "KEEP.TXT"));

    // SIGTERM unmounts and ends the run well; the private cache goes with it.
    mount_->terminate();
    const std::optional<int> status = mount_->wait(kRunTimeoutMs);
    ASSERT_TRUE(status) << mount_->output();
    EXPECT_EQ(*status, 0) << mount_->output();
    EXPECT_NE(mount_->output().find("Unmounted " + m + " (SIGTERM)"), std::string::npos) << mount_->output();
    EXPECT_FALSE(mounted(mnt()));
    EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(OstrxfrMount, ASendTheHandheldRefusesIsTheClosesErrorAndChangesNothing) {
    write_all(hh() / "C" / "LOCKED.TXT", "as it was");
    ASSERT_NO_FATAL_FAILURE(start_mount());
    const std::string m = mnt().string();
    const std::string locked = (hh() / "C" / "LOCKED.TXT").string();
    // The file is opened for writing while it may be written; the handheld makes it read-only
    // before it is closed: the send on close is refused, and dd says so for its close.
    const Shell dd = shell("mkfifo FEED && { dd if=FEED of=" + m +
                           "/C/LOCKED.TXT 2>DD.ERR & } && exec 3>FEED && "
                           "echo new >&3 && sleep 1 && chmod 444 " +
                           locked + " && exec 3>&- && wait $!; echo \"dd $?\"; cat DD.ERR");
    EXPECT_NE(dd.output.find("dd 1"), std::string::npos) << dd.output;
    EXPECT_NE(dd.output.find("closing output file"), std::string::npos) << dd.output;
    EXPECT_NE(dd.output.find("Permission denied"), std::string::npos) << dd.output;
    EXPECT_EQ(read_all(hh() / "C" / "LOCKED.TXT"), "as it was");
    // The refused copy is not taken for the handheld's: a read fetches the handheld's file.
    EXPECT_EQ(shell("cat " + m + "/C/LOCKED.TXT").output, "as it was");
}

TEST_F(OstrxfrMount, TwoReadersAtOnceGetTheFileFetchedOnce) {
    const std::string data = blob(12000, 5);
    write_all(hh() / "C" / "BIG.BIN", data);
    ASSERT_NO_FATAL_FAILURE(start_mount());
    const std::string file = (mnt() / "C" / "BIG.BIN").string();
    const Shell both = shell("cat " + file + " > ONE & cat " + file + " > TWO & wait");
    EXPECT_EQ(both.code, 0) << both.output;
    EXPECT_TRUE(same(read_all(root_ / "ONE"), data));
    EXPECT_TRUE(same(read_all(root_ / "TWO"), data));
    EXPECT_TRUE(same(shell("cat " + file).output, data));
    // One receive for the three reads, in the log.
    EXPECT_EQ(count(read_all(pc() / "OSTRXFR.LOG"), "Receive C:\\BIG.BIN:"), 1u) << read_all(pc() / "OSTRXFR.LOG");
}

TEST_F(OstrxfrMount, AHandheldLostMidReadGivesEioAndTheNextAccessConnectsAgain) {
    const std::string data = blob(60000, 6);
    write_all(hh() / "C" / "HUGE.BIN", data);
    write_all(hh() / "C" / "SMALL.TXT", "small");
    ASSERT_NO_FATAL_FAILURE(start_mount());
    const std::string m = mnt().string();

    // The handheld falls silent while the file comes (it takes about 16 s at 38400 baud).
    Child reader({"/bin/sh", "-c", "cat " + m + "/C/HUGE.BIN > COPY"}, root_);  // its error is short
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    emu_->send(SIGSTOP);
    const std::optional<int> read_status = reader.wait(kRunTimeoutMs);
    ASSERT_TRUE(read_status);
    EXPECT_NE(*read_status, 0);
    EXPECT_NE(reader.output().find("Input/output error"), std::string::npos) << reader.output();
    // While it is silent the mount answers at once, with EIO; once it answers, all is as before.
    const Shell silent = shell("ls " + m + "/C");
    EXPECT_NE(silent.code, 0);
    EXPECT_NE(silent.output.find("Input/output error"), std::string::npos) << silent.output;
    emu_->send(SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past the pause between reconnects
    EXPECT_EQ(shell("cat " + m + "/C/SMALL.TXT").output, "small");
    EXPECT_TRUE(same(shell("cat " + m + "/C/HUGE.BIN").output, data)) << read_all(pc() / "OSTRXFR.LOG");

    // fusermount3 -u ends the run as a signal does.
    const Shell unmount = shell("fusermount3 -u " + m);
    EXPECT_EQ(unmount.code, 0) << unmount.output;
    const std::optional<int> status = mount_->wait(kRunTimeoutMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << mount_->output();
    EXPECT_NE(mount_->output().find("does not answer"), std::string::npos) << mount_->output();
    EXPECT_NE(mount_->output().find("answers again"), std::string::npos) << mount_->output();
    EXPECT_NE(mount_->output().find("Unmounted " + m + ".\n"), std::string::npos) << mount_->output();
}

}  // namespace
