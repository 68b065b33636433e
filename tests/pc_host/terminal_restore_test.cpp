// The terminal as a user has it: host_main in a child process on a pty (forkpty). The child's
// terminal is taken over while it runs and put back when it ends, by a signal too.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "pc/host/exit_status.h"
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
            open = read_some(50);  // drain, so the child never blocks on output
            if (waitpid(pid, &st, WNOHANG) == pid) return status(st);
        }
        if (open) kill(pid, SIGKILL);  // still running after the limit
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
    while (m.keyboard().read_key().ascii != 'x') {}
    for (volatile bool spin = true; spin;) {}
    return 0;
}

// A program that shows the word "WW" in its font inside wait_for_up's frame, then waits.
int show_word(Machine& m, const std::vector<std::string>& args) {
    FontRows font{};
    font['W'] = {0xC6, 0xC6, 0xC6, 0xD6, 0xFE, 0xEE, 0xC6, 0x00};
    m.video().set_text_font(font);
    for (int column : {2, 3})
        m.video().put_image(8 * column, 16, Image::from_rows(8, 8, font['W']), PutAction::Overwrite);
    return wait_for_up(m, args);
}

// Draws its frame, then on 'x' one more pixel: the top left quarter of quadrant cell (50, 10).
int dot_on_x(Machine& m, const std::vector<std::string>&) {
    m.video().rectangle(0, 0, 239, 63, false);
    m.console().write("ready\n");
    while (m.keyboard().read_key().ascii != 'x') {}
    m.video().surface().set_pixel(100, 20, true);
    while (m.keyboard().read_key() != *key_from_name("Up")) {}
    return 42;
}

// Every key but Up fills the whole surface or empties it again: each frame redraws every cell.
int repaint_each_key(Machine& m, const std::vector<std::string>&) {
    m.console().write("ready\n");
    for (bool full = true;; full = !full) {
        if (m.keyboard().read_key() == *key_from_name("Up")) return 42;
        if (full) {
            m.video().rectangle(0, 0, 239, 63, true);
        } else {
            m.video().surface() = Surface{};
        }
    }
}

struct Start {
    const char* term = "xterm";  // nullptr: TERM unset
    bool ctrl_c_is_a_key = false;
    unsigned short rows = 40, columns = 130;
    ProgramMain program = wait_for_up;
};

Child start(std::vector<std::string> args, Start how = {}) {
    Child c;
    winsize ws{how.rows, how.columns, 0, 0};
    c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
    if (c.pid == 0) {
        if (how.term) setenv("TERM", how.term, 1);
        else unsetenv("TERM");
        setenv("LANG", "C.UTF-8", 1);
        args.insert(args.begin(), "prog");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        ProgramInfo info;
        info.name = "prog";
        info.version = "1";
        info.ctrl_c_is_a_key = how.ctrl_c_is_a_key;
        _exit(host_main(static_cast<int>(argv.size()), argv.data(), info, how.program));
    }
    return c;
}

TEST(TerminalRestore, DisplayModeIsPutBackAfterASignal) {
    Child c = start({"--display=terminal"});
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.wait_for("\x1b[?1049h")) << "the display takes over the terminal";
    ASSERT_TRUE(c.wait_for("Ctrl-C quits"));
    EXPECT_TRUE(c.wait_for("ready")) << "console output is shown under the display while it is up";
    EXPECT_EQ(c.tty().c_lflag & ECHO, 0u);
    c.seen.clear();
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
        Start how;
        how.program = hang_after_x;
        Child c = start({"--display=terminal"}, how);
        ASSERT_GT(c.pid, 0);
        ASSERT_TRUE(c.wait_for("Ctrl-C quits"));
        test::write_all(c.master, "x");
        c.read_some(200);  // the program is past its last wait now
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
    Child c = start({"--display=none"}, {.ctrl_c_is_a_key = true});
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.wait_for("ready"));
    termios during = c.tty();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u) << "keys one at a time, Ctrl-C a key";
    test::write_all(c.master, "\x03q\x1bOA");  // Ctrl-C is harmless; then Up
    EXPECT_EQ(c.finish(), 42);
    termios after = c.tty();
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_lflag & ISIG, 0u);
    close(c.master);
}

TEST(TerminalRestore, WithoutTheDisplayCtrlCStillQuitsWhereItIsNoKey) {
    Child c = start({"--display=none"});
    ASSERT_TRUE(c.wait_for("ready"));
    EXPECT_EQ(c.tty().c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(c.tty().c_lflag & ISIG, 0u);
    test::write_all(c.master, "\x03");
    EXPECT_EQ(c.finish(), 128 + SIGINT);
    EXPECT_NE(c.tty().c_lflag & ICANON, 0u);
    close(c.master);
}

TEST(TerminalRestore, ATerminalTypeWithoutAnEntryIsDrawnAsAVt100) {
    Child c = start({"--display=terminal"}, {.term = "no-such-terminal-here"});
    ASSERT_TRUE(c.wait_for("Ctrl-C quits")) << c.seen;
    EXPECT_TRUE(c.wait_for("drawn as a VT100")) << c.seen;  // the note may come a frame later
    EXPECT_EQ(c.tty().c_lflag & ECHO, 0u);
    test::write_all(c.master, "\x1bOA");  // Up in the VT100's keypad mode
    EXPECT_EQ(c.finish(), 42);
    EXPECT_NE(c.tty().c_lflag & ECHO, 0u);
    close(c.master);
}

TEST(TerminalRestore, ATerminalThatCannotShowTheDisplayIsRefusedInOneLine) {
    for (const char* term : {"dumb", static_cast<const char*>(nullptr)}) {
        const std::string name = term ? term : "(unset)";
        Child c = start({"--display=terminal"}, {.term = term});
        EXPECT_EQ(c.finish(), kExitUnavailable) << name;
        EXPECT_EQ(c.seen.find("ready"), std::string::npos) << name << ": the program did not run";
        EXPECT_NE(c.seen.find("prog: cannot draw the display"), std::string::npos) << name << ": " << c.seen;
        EXPECT_NE(c.seen.find("--display=none"), std::string::npos) << name;
        EXPECT_NE(c.seen.find("TERM=xterm-256color"), std::string::npos) << name;
        const termios t = c.tty();
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG)) << name;
        close(c.master);
    }
}

TEST(TerminalFrames, APixelChangedRedrawsOnlyItsCell) {
    Child c = start({"--display=terminal"}, {.program = dot_on_x});
    ASSERT_TRUE(c.wait_for("ready"));
    for (std::size_t before = 0; before != c.seen.size();) {  // the first frame, to its end
        before = c.seen.size();
        c.read_some(300);
    }
    c.seen.clear();
    test::write_all(c.master, "x");
    for (std::size_t before = 0; c.seen.empty() || before != c.seen.size();) {
        before = c.seen.size();
        if (!c.read_some(300)) break;
    }
    // 130 columns centre the 120 of the picture at column 5: one move to row 11, column 56 (from 1).
    EXPECT_EQ(c.seen, "\x1b[11;56H\u2598") << testing::PrintToString(c.seen);
    test::write_all(c.master, "\x1b[A");
    EXPECT_EQ(c.finish(), 42);
    close(c.master);
}

TEST(TerminalFrames, ATerminalNobodyReadsDoesNotHoldTheProgram) {
    Child c = start({"--display=terminal"}, {.program = repaint_each_key});
    ASSERT_TRUE(c.wait_for("ready"));
    // From now on nobody reads: full frames fill the terminal's buffer.
    for (int i = 0; i < 40; ++i) {
        test::write_all(c.master, "x");
        usleep(30'000);
    }
    kill(c.pid, SIGTERM);
    int st = 0;
    bool ended = false;
    for (int i = 0; i < 60 && !ended; ++i) {
        ended = waitpid(c.pid, &st, WNOHANG) == c.pid;
        if (!ended) usleep(50'000);
    }
    if (!ended) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, &st, 0);
    }
    EXPECT_TRUE(ended) << "ended on its own way out within 3 s";
    EXPECT_EQ(Child::status(st), 128 + SIGTERM);
    close(c.master);
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Resizes the child's terminal and returns what it wrote until it has been quiet for 300 ms
// (or a generous limit: a child that never stops writing).
std::string resize(Child& c, unsigned short rows, unsigned short columns) {
    const winsize ws{rows, columns, 0, 0};
    ioctl(c.master, TIOCSWINSZ, &ws);  // the child gets SIGWINCH
    c.seen.clear();
    for (int quiet = 0, turns = 0; quiet < 6 && turns < 200; ++turns) {
        const std::size_t before = c.seen.size();
        c.read_some(50);
        quiet = c.seen.size() == before ? quiet + 1 : 0;
    }
    return c.seen;
}

TEST(TerminalResize, EachResizeIsOneRedrawAndThenQuiet) {
    Child c = start({"--display=terminal"}, {.program = show_word});
    ASSERT_TRUE(c.wait_for("Ctrl-C quits"));
    const std::size_t frame = c.seen.size();  // the first picture
    const char* const kClear = "\x1b[H\x1b[2J";
    for (unsigned short columns : {131, 130, 131}) {
        const std::string out = resize(c, 40, columns);
        EXPECT_EQ(count(out, kClear), 1u) << columns << " columns";
        EXPECT_EQ(count(out, "Ctrl-C quits"), 1u) << columns << " columns";
        EXPECT_LT(out.size(), 2 * frame + 4096) << "one redraw, then quiet";
        EXPECT_TRUE(resize(c, 40, columns).empty()) << "the same size again: nothing to draw";
    }
    test::write_all(c.master, "\x1b[A");
    EXPECT_EQ(c.finish(), 42);
    close(c.master);
}

TEST(TerminalResize, SmallTerminalsGetTheTextPresentationOrOneLine) {
    Child c = start({"--display=terminal"}, {.rows = 24, .columns = 80, .program = show_word});
    ASSERT_TRUE(c.wait_for("Ctrl-C quits"));
    EXPECT_NE(c.seen.find("W W"), std::string::npos) << "80 x 24: characters drawn as themselves";
    std::string out = resize(c, 40, 130);
    EXPECT_EQ(out.find("W W"), std::string::npos) << "130 x 40: pixels";
    out = resize(c, 8, 50);
    EXPECT_NE(out.find("Too small for the display: 60 x 9 needed"), std::string::npos) << out;
    out = resize(c, 9, 60);
    EXPECT_NE(out.find("W W"), std::string::npos) << "60 x 9: the smallest text presentation";
    test::write_all(c.master, "\x1b[A");
    EXPECT_EQ(c.finish(), 42);
    close(c.master);

    // A forced presentation holds whatever the size.
    c = start({"--display=terminal:text-small"}, {.program = show_word});
    ASSERT_TRUE(c.wait_for("Ctrl-C quits"));
    EXPECT_NE(c.seen.find("W W"), std::string::npos);
    test::write_all(c.master, "\x1b[A");
    EXPECT_EQ(c.finish(), 42);
    close(c.master);
}

}  // namespace
}  // namespace pc::host
