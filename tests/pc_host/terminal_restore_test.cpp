// The terminal as a user has it: host_main in a child process on a pty (forkpty). The child's
// terminal is taken over while it runs and put back when it ends, by a signal too.
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "pc/host/host_main.h"
#include "pc/machine.h"
#include "pty_helpers.h"

namespace pc::host {
namespace {

struct Child {
    pid_t pid = -1;
    int master = -1;
    std::string seen;

    // What the child wrote within `ms`; false once its side is closed.
    bool read_some(int ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return true;
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    // Reads until `text` has been seen (or a generous limit).
    bool wait_for(const std::string& text) {
        for (int i = 0; i < 200 && seen.find(text) == std::string::npos; ++i)
            if (!read_some(50)) break;
        return seen.find(text) != std::string::npos;
    }
    int finish() {
        int st = 0;
        bool open = true;
        for (int i = 0; i < 400 && open; ++i) {
            open = read_some(50);   // drain, so the child never blocks on output
            if (waitpid(pid, &st, WNOHANG) == pid) return status(st);
        }
        if (open) kill(pid, SIGKILL);   // still running after the limit
        // Its side of the pty is closed: the child is on its way out.
        waitpid(pid, &st, 0);
        return open ? -1 : status(st);
    }
    static int status(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }
    termios tty() const {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }
};

// A program that waits for keys: Up ends it with 42, anything else goes on waiting.
int wait_for_up(Machine& m, const std::vector<std::string>&) {
    m.video().rectangle(0, 0, 239, 63, false);
    m.console().write("ready\n");
    for (;;) {
        KeyPress k = m.keyboard().read_key();
        if (k == *key_from_name("Up")) return 42;
    }
}

// Waits for keys until 'x', then stops looking: it never waits again, so a signal can end
// it only the emergency way.
int hang_after_x(Machine& m, const std::vector<std::string>&) {
    m.video().rectangle(0, 0, 239, 63, false);
    while (m.keyboard().read_key().ascii != 'x') {
    }
    for (volatile bool spin = true; spin;) {
    }
    return 0;
}

Child start(std::vector<std::string> args, const ProgramMain& program = wait_for_up) {
    Child c;
    winsize ws{40, 130, 0, 0};
    c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
    if (c.pid == 0) {
        setenv("TERM", "xterm", 1);
        setenv("LANG", "C.UTF-8", 1);
        args.insert(args.begin(), "prog");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        ProgramInfo info;
        info.name = "prog";
        info.version = "1";
        _exit(host_main(static_cast<int>(argv.size()), argv.data(), info, program));
    }
    return c;
}

TEST(TerminalRestore, DisplayModeIsPutBackAfterASignal) {
    Child c = start({"--display=terminal"});
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.wait_for("\x1b[?1049h")) << "the display takes over the terminal";
    ASSERT_TRUE(c.wait_for("Ctrl-C quits"));
    EXPECT_EQ(c.tty().c_lflag & ECHO, 0u);
    kill(c.pid, SIGTERM);
    EXPECT_EQ(c.finish(), 128 + SIGTERM);
    EXPECT_NE(c.seen.find("\x1b[?1049l"), std::string::npos) << "the screen is given back";
    EXPECT_NE(c.seen.find("ready"), std::string::npos) << "console output appears once the terminal is back";
    termios t = c.tty();
    EXPECT_NE(t.c_lflag & ECHO, 0u);
    EXPECT_NE(t.c_lflag & ICANON, 0u);
    close(c.master);
}

TEST(TerminalRestore, DisplayKeysReachTheProgram) {
    Child c = start({"--display=terminal"});
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.wait_for("Ctrl-C quits"));
    // Up as the terminal description has it (keypad mode), then as many terminals send it anyway.
    test::write_all(c.master, "x\x1bOA");
    EXPECT_EQ(c.finish(), 42);
    close(c.master);
    c = start({"--display=terminal"});
    ASSERT_TRUE(c.wait_for("Ctrl-C quits"));
    test::write_all(c.master, "\x1b[A");
    EXPECT_EQ(c.finish(), 42);
    EXPECT_NE(c.tty().c_lflag & ECHO, 0u);
    close(c.master);
}

TEST(TerminalRestore, AProgramThatNoLongerWaitsIsEndedAndTheTerminalPutBack) {
    // A second signal ends it at once; one signal alone, when the alarm it set goes off.
    for (int signals : {2, 1}) {
        SCOPED_TRACE(signals);
        Child c = start({"--display=terminal"}, hang_after_x);
        ASSERT_GT(c.pid, 0);
        ASSERT_TRUE(c.wait_for("Ctrl-C quits"));
        test::write_all(c.master, "x");
        c.read_some(200);   // the program is past its last wait now
        for (int i = 0; i < signals; ++i) kill(c.pid, SIGTERM);
        EXPECT_EQ(c.finish(), 128 + SIGTERM);
        EXPECT_NE(c.seen.find("\x1b[?1049l"), std::string::npos) << "the screen is given back";
        termios t = c.tty();
        EXPECT_NE(t.c_lflag & ECHO, 0u);
        EXPECT_NE(t.c_lflag & ICANON, 0u);
        close(c.master);
    }
}

TEST(TerminalRestore, RawKeysTakeSingleKeysAndAreUndoneOnExit) {
    Child c = start({"--display=none"});
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.wait_for("ready"));
    termios during = c.tty();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u) << "keys one at a time, Ctrl-C a key";
    test::write_all(c.master, "\x03q\x1bOA");   // Ctrl-C is harmless; then Up
    EXPECT_EQ(c.finish(), 42);
    termios after = c.tty();
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_lflag & ISIG, 0u);
    close(c.master);
}

}  // namespace
}  // namespace pc::host
