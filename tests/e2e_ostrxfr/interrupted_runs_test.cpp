// The real executables, stopped as a user stops them: ESC or Ctrl-C typed on ostrxfr's
// terminal, SIGINT and SIGTERM sent to it, a kill with no way out, a file-size limit. The
// handheld is told (the trace shows the block answered, then the abort request), no partial
// file is left, the old copy stays, and the next run finds the handheld.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_files.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using Clock = std::chrono::steady_clock;

// A program with its terminal on a pty of the test's: what it writes is read back, keys are
// typed into it (Ctrl-C there is the terminal's SIGINT), and `in_child` runs before it starts.
class TerminalChild {
public:
    TerminalChild(const std::vector<std::string>& argv, const fs::path& cwd,
                  const std::function<void()>& in_child = {}) {
        // O_NOCTTY keeps the test process from taking this pty as its own terminal. O_CLOEXEC
        // closes the master in the child at execv, leaving the program with the slave side alone.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        // ptsname returns a shared static buffer, so the name is copied at once.
        const std::string slave = ::ptsname(master_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            // On Linux a session leader without a terminal gets the first one it opens, so setsid
            // has to come before this open. Without it a typed Ctrl-C would not become SIGINT for
            // the program.
            const int fd = ::open(slave.c_str(), O_RDWR);  // the session's controlling terminal
            // _exit skips the exit handlers and stdio buffers copied from the test process. Code
            // 126 means the set-up failed and 127 that execv did; wait() hands both back like a
            // program's own codes.
            if (fd < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
            for (int std_fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(fd, std_fd);
            // Runs after the fork, so limits set here survive execv and do not touch the test
            // process.
            if (in_child) in_child();
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~TerminalChild() {
        // A child already reaped must not be signalled, as its pid may belong to another process
        // by then.
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    // The object owns a process and a descriptor; a copy would kill and close them a second time.
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    void type(std::string_view keys) { [[maybe_unused]] ssize_t n = ::write(master_, keys.data(), keys.size()); }
    void send(int sig) { ::kill(pid_, sig); }
    // The predicate sees everything written since the start, not just new text. It is asked once
    // more at the end because the last pump may have brought both the text and the exit.
    bool read_until(const std::function<bool(const std::string&)>& pred, int timeout_ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!pred(output_) && !status_ && Clock::now() < until) pump(20);
        return pred(output_);
    }
    // Empty on timeout, with the child still running. After an exit, one more pump collects output
    // still waiting in the pty.
    std::optional<int> wait(int timeout_ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!status_ && Clock::now() < until) pump(10);
        if (status_) pump(50);
        return status_;
    }
    const std::string& output() const { return output_; }

private:
    // One turn: wait up to ms for output, read at most 4096 bytes, then look for an exit without
    // blocking. Reading on also keeps the child from stalling on a full terminal.
    void pump(int ms) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms) > 0) {
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
        }
        int st = 0;
        // A death by signal becomes 128 plus its number, as in a shell: SIGINT (2) gives 130. A
        // program exiting with 130 by itself looks the same, so the tests check its message too.
        // Once set, the status stops further waitpid calls on a reaped pid.
        if (!status_ && ::waitpid(pid_, &st, WNOHANG) == pid_)
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    std::optional<int> status_;
};

// Looks at the names directly in dir, not in its subfolders; dir must exist, or the iterator
// throws.
bool any_in(const fs::path& dir, const std::function<bool(const std::string&)>& matches) {
    for (const auto& e : fs::directory_iterator(dir))
        if (matches(e.path().filename().string())) return true;
    return false;
}
// "OLRX" and eight more characters.
bool receive_temporary(const std::string& n) { return n.rfind("OLRX", 0) == 0 && n.size() == 12; }
bool peer_part_file(const std::string& n) { return n.rfind(".olnk-", 0) == 0; }

class InterruptedRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here still runs TearDown, with root_ empty; hence the check there.
        if (const std::string why = cannot_run_on_ptys(); !why.empty()) GTEST_SKIP() << why;
        root_ = fresh_folder("ostrxfr-stop");
        ASSERT_FALSE(root_.empty());
        fs::create_directories(pc());
        fs::create_directories(hh());
        write_start_config(pc());
    }
    void TearDown() override {
        // The handheld works inside root_, so it goes before the folder is removed.
        emu_.reset();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    fs::path pc() const { return root_ / "pc"; }
    fs::path hh() const { return root_ / "hh"; }

    std::string start_handheld() {
        emu_ = std::make_unique<Child>(olnk_emu_on_pty(hh()), root_);
        std::string pty = pty_named(*emu_);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. Callers must
        // check for an empty name themselves.
        EXPECT_FALSE(pty.empty()) << emu_->output();
        return pty;
    }
    std::vector<std::string> receive_args(const std::string& pty) const {
        return {kOstrxfr.string(), "--com1=" + pty, "--trace=" + (root_ / "pc.trace").string(), "/RX=BIG.DAT"};
    }

    fs::path root_;
    std::unique_ptr<Child> emu_;
};

TEST_F(InterruptedRun, EscCtrlCAndSignalsDuringAReceiveTellTheHandheldAndKeepTheOldCopy) {
    struct Case {
        const char* how;
        std::function<void(TerminalChild&)> stop;
        int code;
        double most_seconds;
        const char* says;
    };
    // The signal codes are 128 + 2 = 130 and 128 + 15 = 143; ESC has the program's own code, 22.
    const std::vector<Case> cases = {
        {"ESC typed", [](TerminalChild& t) { t.type("\x1B"); }, 22, 5, "ERROR: Receive - User pressed ESC."},
        {"Ctrl-C typed", [](TerminalChild& t) { t.type("\x03"); }, 130, 2, "ERROR: Receive - Interrupted by SIGINT."},
        {"SIGINT", [](TerminalChild& t) { t.send(SIGINT); }, 130, 2, "ERROR: Receive - Interrupted by SIGINT."},
        {"SIGTERM", [](TerminalChild& t) { t.send(SIGTERM); }, 143, 2, "ERROR: Receive - Interrupted by SIGTERM."},
    };
    write_all(hh() / "BIG.DAT", blob(200000, 1));
    // One handheld serves all the cases, so each case after the first also shows that the abort
    // before it left the handheld usable.
    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Written anew for each case, so the later comparison does not depend on the case before.
        write_all(pc() / "BIG.DAT", "the old copy");
        TerminalChild run(receive_args(pty), pc());
        // A few blocks in; the progress line says how to stop.
        ASSERT_TRUE(run.read_until([](const std::string& s) { return s.find("3072/200000") != std::string::npos; },
                                   kRunTimeoutMs))
            << run.output();
        EXPECT_NE(run.output().find("Esc or Ctrl-C stops"), std::string::npos);
        // Taken before the stop is sent, so the limit covers the program's whole reaction. It is
        // far tighter than the wait's own timeout.
        const auto stopped_at = Clock::now();
        c.stop(run);
        EXPECT_EQ(run.wait(kRunTimeoutMs), std::optional<int>(c.code)) << run.output();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopped_at).count(), c.most_seconds);
        EXPECT_NE(run.output().find(c.says), std::string::npos) << run.output();
        // The two spaces and the CR LF tie the message to the end of a log line.
        EXPECT_NE(read_all(pc() / "OSTRXFR.LOG").find(std::string("  ") + c.says + "\r\n"), std::string::npos);
        EXPECT_EQ(read_all(pc() / "BIG.DAT"), "the old copy");
        EXPECT_FALSE(any_in(pc(), receive_temporary));
        // The block on its way was answered, and then the abort request went on its own.
        const std::vector<std::string> sent = transmitted_runs(read_all(root_ / "pc.trace"));
        ASSERT_FALSE(sent.empty());
        // ACK (06), then a frame with length 01 00 and the single byte FF. Both sit in one run
        // because nothing was received between them. The count of 6 is needed since the text holds
        // a zero byte.
        EXPECT_EQ(sent.back(), std::string("\x06\x02\x01\x00\xFF\xFF", 6));
    }
}

TEST_F(InterruptedRun, AKilledTransmitLeavesTheHandheldReadyForTheNextRun) {
    write_all(pc() / "OUT.DAT", blob(200000, 2));
    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());
    {
        e2e::Child first({kOstrxfr.string(), "--com1=" + pty, "/TX=OUT.DAT"}, pc());
        ASSERT_TRUE(first.started());
        // A part file on the handheld's side shows that data is arriving. At 20 ms a turn, this
        // gives up after 500 tries.
        for (int waited = 0; waited < kStartTimeoutMs && !any_in(hh(), peer_part_file); waited += 20) ::usleep(20000);
        ::usleep(500000);  // well into the file
        first.kill_now();
        // Reaps the killed run, so the next one does not share the pty with it.
        first.wait(kStartTimeoutMs);
    }
    // Again at once: the handheld gives up the broken frame and answers the new probes.
    e2e::Child again({kOstrxfr.string(), "--com1=" + pty, "/DIR"}, pc());
    EXPECT_EQ(again.wait(kRunTimeoutMs), std::optional<int>(0)) << again.output();
    // Neither the part file nor a cut-off file under the final name may remain.
    EXPECT_FALSE(any_in(hh(), [](const std::string& n) { return peer_part_file(n) || n == "OUT.DAT"; }));
}

TEST_F(InterruptedRun, AFileSizeLimitEndsAReceiveWith24AndNoTemporaryFile) {
    write_all(hh() / "BIG.DAT", blob(100000, 3));
    write_all(pc() / "BIG.DAT", "the old copy");
    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());
    // As "ulimit -f 64" sets it.
    TerminalChild run({kOstrxfr.string(), "--com1=" + pty, "/RX=BIG.DAT"}, pc(), [] {
        // 65536 bytes, so the 100000-byte file cannot fit and the write fails partway. It is set
        // in the child alone, leaving the test and the handheld free to write.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    // Passing the limit raises SIGXFSZ, which kills a process by default and would show here as
    // 128 plus its number. A 24 means the program lived on to report the failed write and clean
    // up.
    EXPECT_EQ(run.wait(kRunTimeoutMs), std::optional<int>(24)) << run.output();
    EXPECT_NE(run.output().find("ERROR: Receive - Unable to write file (File too large)."), std::string::npos)
        << run.output();
    EXPECT_EQ(read_all(pc() / "BIG.DAT"), "the old copy");
    EXPECT_FALSE(any_in(pc(), receive_temporary));
}

}  // namespace
