// The real executables as a user runs them: the simulated handheld on a pty (olnk-emu) and
// ostrxfr on that pty, files compared byte for byte, exit codes checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_files.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

using e2e::Child;

// Gives a test a scratch tree of three sibling folders: pc(), where ostrxfr is started, hh(), the
// simulated handheld's drives, and home(), the user's. SetUp builds it, start_handheld() puts
// olnk-emu on a pty, run() starts ostrxfr against that pty and waits for its end, and the test
// then compares the files on both sides. The handheld outlives a single run(), so a test can make
// several runs against one session.
class OstrxfrEndToEnd : public ::testing::Test {
protected:
    // A skip returns before root_ is set, and TearDown still runs after it, which is why TearDown
    // tests root_ for being empty. home() is left uncreated: a program that needs folders under it
    // has to make them.
    void SetUp() override {
        if (const std::string why = cannot_run_on_ptys(); !why.empty()) GTEST_SKIP() << why;
        root_ = fresh_folder("ostrxfr-e2e");
        ASSERT_FALSE(root_.empty());
        fs::create_directories(pc());
        fs::create_directories(hh() / "C" / "SURVEY");
        // The second drive, for the tests that change to D: and list the drives.
        fs::create_directories(hh() / "D");
        // The user's own folders (settings, the simulated handheld's copy) are the test's.
        ::setenv("HOME", home().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
        write_start_config(pc());  // in the working directory, where a run updates it
    }
    void TearDown() override {
        // The handheld goes before the tree does, since it runs in root_ and serves hh().
        emu_.reset();
        std::error_code ec;
        // With an empty root_ there is nothing to remove. The error_code form reports a failure
        // through ec instead of throwing out of TearDown.
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    fs::path pc() const { return root_ / "pc"; }
    fs::path hh() const { return root_ / "hh"; }
    fs::path home() const { return root_ / "home"; }

    // Starts the handheld on a new pty; returns the pty's path.
    std::string start_handheld() {
        // A second call replaces the handheld: the new Child is constructed first, then the
        // assignment destroys the old one.
        emu_ = std::make_unique<Child>(olnk_emu_on_pty(hh()), root_);
        EXPECT_TRUE(emu_->started());
        std::string pty = pty_named(*emu_);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a string. Callers therefore assert for themselves that the path is not empty before they
        // use it.
        EXPECT_FALSE(pty.empty()) << emu_->output();
        return pty;
    }

    // How a run ended: code stays -1 when the program did not end in time, which matches no exit
    // code expected here.
    struct Result {
        int code = -1;
        std::string screen;
    };
    // Puts `switches` after --com1 in the order given, and runs in pc(), so relative names, the
    // log and the start configuration are found there. It blocks until ostrxfr ends or
    // kRunTimeoutMs has passed.
    Result run(const std::string& pty, std::vector<std::string> switches) {
        std::vector<std::string> argv{kOstrxfr.string(), "--com1=" + pty};
        argv.insert(argv.end(), switches.begin(), switches.end());
        Child child(argv, pc());
        Result r;
        const std::optional<int> status = child.wait(kRunTimeoutMs);
        EXPECT_TRUE(status) << "ostrxfr did not end";
        r.code = status.value_or(-1);
        r.screen = child.output();
        return r;
    }

    fs::path root_;
    std::unique_ptr<Child> emu_;
    // Constructed with the fixture, so before SetUp changes these variables; a variable that SetUp
    // newly touches belongs in this list too.
    SavedEnvironment env_{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
};

TEST_F(OstrxfrEndToEnd, SessionMovesFilesBothWaysAndReportsTheHandheld) {
    // Three sizes on purpose: 6000 bytes, one short line, and a file of no bytes, which must still
    // be created on the handheld.
    const std::string big = blob(6000, 1), small = "survey point 1\r\n", empty;
    write_all(pc() / "BIG.DAT", big);
    write_all(pc() / "SMALL.DAT", small);
    write_all(pc() / "EMPTY.DAT", empty);
    // Does not match *.DAT, so its absence on the handheld shows that the pattern is applied.
    write_all(pc() / "NOTES.TXT", "stays on the PC");
    const std::string remote = blob(5000, 2);
    write_all(hh() / "C" / "REMOTE.BIN", remote);
    write_all(hh() / "C" / "OLD.TXT", "old");

    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());

    // The order of the switches matters to the checks: /DIR comes after /TX, so the listing must
    // already show BIG.DAT with its 6000 bytes.
    const Result r = run(pty, {"/TX=*.DAT", "/RX=REMOTE.BIN", "/DIR", "/FREE", "/DEL=OLD.TXT"});
    EXPECT_EQ(r.code, 0) << r.screen;
    for (const char* name : {"BIG.DAT", "SMALL.DAT", "EMPTY.DAT"}) {
        ASSERT_TRUE(fs::exists(hh() / "C" / name)) << name;
        EXPECT_EQ(read_all(hh() / "C" / name), read_all(pc() / name)) << name;
    }
    EXPECT_FALSE(fs::exists(hh() / "C" / "NOTES.TXT"));
    EXPECT_EQ(read_all(pc() / "REMOTE.BIN"), remote);
    EXPECT_FALSE(fs::exists(hh() / "C" / "OLD.TXT"));
    EXPECT_NE(r.screen.find("Transmit BIG.DAT"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("Receive REMOTE.BIN"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find(" SURVEY          <DIR> "), std::string::npos) << r.screen;
    // Name and size together fill 21 columns, the size set to the right: 7 characters, 10 spaces
    // and 4 digits here, as 6, 10 and 5 for SURVEY and <DIR> above. A change of the padding breaks
    // these searches.
    EXPECT_NE(r.screen.find(" BIG.DAT          6000 "), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("Free disk space on C: "), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("Delete OLD.TXT\n"), std::string::npos) << r.screen;

    const std::string log = read_all(pc() / "OSTRXFR.LOG");
    // rfind with position 0 tries the match at the start alone, so the log has to begin with this
    // heading. The log's lines end in CR LF, while the screen's end in a bare newline.
    EXPECT_EQ(log.rfind("OSTRXFR.LOG                Ver. 2.00", 0), 0u);
    EXPECT_NE(log.find("  Transmit SMALL.DAT \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  Delete OLD.TXT\r\n"), std::string::npos) << log;
}

TEST_F(OstrxfrEndToEnd, FailuresGiveTheirExitCodesAndAbortEndsTheHandheld) {
    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());

    // All these runs share one handheld, so a run that failed must leave it able to answer the
    // next.
    Result r = run(pty, {"/RX=NOPE.TXT"});
    EXPECT_EQ(r.code, 28) << r.screen;
    EXPECT_NE(r.screen.find("WARNING: Receive - file not found 'NOPE.TXT'.\n"), std::string::npos) << r.screen;

    r = run(pty, {"/CD=NOSUCH"});
    EXPECT_EQ(r.code, 27) << r.screen;
    EXPECT_NE(r.screen.find("ERROR: Unable to change directory to NOSUCH\nPath is C:\\\n"), std::string::npos)
        << r.screen;

    // The drive is given in lower case and reported in upper case; the marked line in the list
    // shows that the change held for the switch after it.
    r = run(pty, {"/CD=d:", "/LISTDRIVES"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_NE(r.screen.find("Path is D:\\\n"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("\n           C:\n         > D: <   (current drive)\n"), std::string::npos) << r.screen;

    r = run(pty, {"/PORT=5"});
    EXPECT_EQ(r.code, 3) << r.screen;

    // This run has to stay last, as it ends the handheld that the runs above depend on. The wait
    // further down checks that the olnk-emu process itself has gone, not just that ostrxfr said
    // so.
    r = run(pty, {"/ABORT", "/DIR"});
    EXPECT_EQ(r.code, 29) << r.screen;
    EXPECT_NE(r.screen.find("Data transfer completed on handheld.\n"), std::string::npos) << r.screen;
    EXPECT_EQ(emu_->wait(kStartTimeoutMs).has_value(), true) << "the handheld's link software left";
}

TEST_F(OstrxfrEndToEnd, NamesThatAreOneDosNameAreSentOnceAndInUpperCase) {
    // Two files on the PC, whose file system tells case apart, but one name to DOS. The contents
    // differ, so what arrives tells which of the two was sent: the one already in upper case.
    write_all(pc() / "A.DAT", "upper");
    write_all(pc() / "a.dat", "lower");
    write_all(pc() / "Dup.txt", "mixed");
    write_all(pc() / "DUP.TXT", "UPPER");
    write_all(pc() / "low.dat", "low");
    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());
    const fs::path trace = root_ / "pc.trace";
    const fs::path bytes = root_ / "pc.bytes";
    const Result r =
        run(pty, {"--trace=" + trace.string(), "--trace-bytes=" + bytes.string(), "/TX=*.DAT", "/TX=*.TXT"});
    // Skipped files change the exit code even though the other three arrive: A.DAT, DUP.TXT and
    // low.dat are sent, a.dat and Dup.txt are skipped.
    EXPECT_EQ(r.code, 30) << r.screen;
    EXPECT_NE(r.screen.find("WARNING: Transmit - a.dat skipped: it and A.DAT are one DOS name (A.DAT).\n"),
              std::string::npos)
        << r.screen;
    EXPECT_NE(r.screen.find("WARNING: Transmit - Dup.txt skipped: it and DUP.TXT are one DOS name (DUP.TXT).\n"),
              std::string::npos)
        << r.screen;
    EXPECT_NE(r.screen.find("Files sent 3, received 0, skipped 2;"), std::string::npos) << r.screen;
    EXPECT_EQ(read_all(hh() / "C" / "A.DAT"), "upper");
    EXPECT_EQ(read_all(hh() / "C" / "DUP.TXT"), "UPPER");
    EXPECT_EQ(read_all(hh() / "C" / "LOW.DAT"), "low");
    // On the wire: "T" and the name as DOS gives it; each frame one line of the trace, which
    // holds every byte of the byte trace taken at the same time.
    std::string sent;
    // Counted so that the comparisons below cannot pass on an empty trace.
    int frames = 0;
    std::map<std::string, std::string> readable, one_by_one;  // by direction
    std::istringstream lines(read_all(trace));
    for (std::string line; std::getline(lines, line);) {
        const TraceLine t = parse_trace_line(line);
        // Collected before the FRAME test, because bytes on other lines of the trace are in the
        // byte trace as well and both must add up to the same stream.
        readable[t.dir] += t.bytes;
        if (t.what != "FRAME") continue;
        ++frames;
        EXPECT_TRUE(t.sum_ok) << line;
        // Takes off the first three bytes and the last one, so a frame of 13 bytes leaves 9. The
        // bar after each piece marks where a frame ended, for the search below.
        if (t.dir == "TX") sent += t.bytes.substr(3, t.bytes.size() - 4) + '|';
    }
    std::istringstream byte_lines(read_all(bytes));
    // Reads three fields and drops the rest of the line. The direction is tested first, so stoi is
    // not given the third word of a line that is neither TX nor RX, where it could throw.
    for (std::string time, dir, hex, rest; byte_lines >> time >> dir >> hex && std::getline(byte_lines, rest);)
        if (dir == "TX" || dir == "RX") one_by_one[dir].push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
    EXPECT_GT(frames, 10);
    EXPECT_EQ(readable["TX"], one_by_one["TX"]);
    EXPECT_EQ(readable["RX"], one_by_one["RX"]);
    // The length is given because the name ends in a NUL, which would otherwise cut the literal
    // short: bar, T, 7 characters of name, NUL and bar make 11. The bars on both sides prove that
    // the frame holds this and nothing else.
    EXPECT_NE(sent.find(std::string("|TLOW.DAT\0|", 11)), std::string::npos) << "one frame";
    EXPECT_EQ(sent.find("low.dat"), std::string::npos);
}

TEST_F(OstrxfrEndToEnd, BuiltInSimulatedHandheldServesTheSimRoot) {
    write_all(hh() / "C" / "HELLO.TXT", "hello\r\n");
    // No pty and no olnk-emu here: the handheld is inside ostrxfr and works directly on hh(). The
    // 7 in the listing is "hello" with its CR LF.
    Child child({kOstrxfr.string(), "--com1=sim", "--sim-root=" + hh().string(), "/DIR", "/RX=HELLO.TXT", "/CD=D:"},
                pc());
    EXPECT_EQ(child.wait(kRunTimeoutMs), std::optional<int>(0)) << child.output();
    EXPECT_NE(child.output().find(" HELLO.TXT           7 "), std::string::npos) << child.output();
    EXPECT_NE(child.output().find("Path is D:\\\n"), std::string::npos) << child.output();
    EXPECT_EQ(read_all(pc() / "HELLO.TXT"), "hello\r\n");
}

// The names under `dir`, folders marked with a trailing '/'.
std::vector<std::string> tree(const fs::path& dir) {
    // Names relative to `dir`, so that two trees in different places compare equal. Contents are
    // not read.
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(e.path().lexically_relative(dir).string() + (e.is_directory() ? "/" : ""));
    // Directory iteration has no set order, so without the sort equal trees could compare as
    // different.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(OstrxfrEndToEnd, SimulatedHandheldWorksOnTheUsersCopyAndSettingsStayInTheUsersFolder) {
    const fs::path sample = fs::path(BINARY_ROOT) / "share" / "quendal" / "handheld";
    const fs::path copy = home() / ".local" / "share" / "ostrxfr" / "handheld";
    const fs::path beside_exe = kOstrxfr.parent_path() / "OSTRXFR.CFG";
    // The build folder may hold a configuration of its own, so the test compares before and after
    // instead of asking for none.
    const bool had_beside_exe = fs::exists(beside_exe);
    const std::vector<std::string> before = tree(sample);
    // SetUp put a configuration in the working directory, where a run would update it. With that
    // gone, the settings have to go to the user's folder, which is what this test looks at.
    fs::remove(pc() / "OSTRXFR.CFG");

    // First use: the copy is made, whole; quiet, the listing is all that is printed.
    Child first({kOstrxfr.string(), "--quiet", "--com1=sim", "/DIR"}, pc());
    EXPECT_EQ(first.wait(kRunTimeoutMs), std::optional<int>(0)) << first.output();
    ASSERT_EQ(tree(copy), before) << "the copy is the sample's";
    EXPECT_EQ(first.output().find("Ostra"), std::string::npos) << first.output();
    // The output has to begin with the listing's first entry, so a banner or a notice about the
    // new copy would fail here.
    EXPECT_EQ(first.output().rfind(" SURVEY          <DIR> ", 0), 0u) << first.output();

    write_all(pc() / "NEW.TXT", "new\r\n");
    // Works on the copy made by the first run: NEW.TXT is added and README.TXT removed there, and
    // the sample's names must stay as they were.
    Child second({kOstrxfr.string(), "--com1=sim", "/TX=NEW.TXT", "/DEL=README.TXT", "/BAUD=9600"}, pc());
    EXPECT_EQ(second.wait(kRunTimeoutMs), std::optional<int>(0)) << second.output();
    EXPECT_EQ(read_all(copy / "C" / "NEW.TXT"), "new\r\n");
    EXPECT_FALSE(fs::exists(copy / "C" / "README.TXT"));
    EXPECT_EQ(tree(sample), before) << "the sample is never written";

    // The speed the handheld answered at (not the 9600 asked for) is saved in the user's
    // configuration folder, not beside the executable.
    const std::string saved = read_all(home() / ".config" / "ostrxfr" / "OSTRXFR.CFG");
    // An ASSERT, because the next check reads byte 18 and must not run on a shorter file.
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_EQ(saved[18], 5) << "38400 is speed 5";
    EXPECT_EQ(fs::exists(beside_exe), had_beside_exe);
    EXPECT_FALSE(fs::exists(pc() / "OSTRXFR.CFG"));
    EXPECT_TRUE(fs::exists(pc() / "OSTRXFR.LOG")) << "the log stays in the working folder";

    // Without a home there is no copy to work on: the run says how to give a folder.
    ::unsetenv("HOME");
    // XDG_DATA_HOME is unset since SetUp, so with HOME gone too no variable names a place for the
    // copy.
    Child homeless({kOstrxfr.string(), "--com1=sim", "/DIR"}, pc());
    EXPECT_EQ(homeless.wait(kRunTimeoutMs), std::optional<int>(66)) << homeless.output();
    EXPECT_NE(homeless.output().find("--sim-root=DIR"), std::string::npos) << homeless.output();
}

// Runs `argv` in `cwd` with its output on a terminal of its own (a pty); what it wrote, and
// its exit status.
std::pair<std::string, std::optional<int>> run_on_terminal(const std::vector<std::string>& argv, const fs::path& cwd) {
    // O_NOCTTY keeps the terminal from becoming the test program's own controlling terminal, and
    // O_CLOEXEC closes the master in the child at exec.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {{}, std::nullopt};
    const std::string slave = ::ptsname(master);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        // Opened after setsid and without O_NOCTTY, so on Linux this pty becomes the controlling
        // terminal of the child's new session.
        const int fd = ::open(slave.c_str(), O_RDWR);
        const int null_in = ::open("/dev/null", O_RDONLY);
        // The child leaves through _exit, so it does not run the test program's exit handlers or
        // write out its buffered output a second time. 126 means the setup failed, 127 that exec
        // did.
        if (fd < 0 || null_in < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::dup2(null_in, STDIN_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    std::string out;
    std::optional<int> status;
    // Reading and checking for the end take turns: a child that fills the terminal's buffer would
    // block if its output were left until it had ended. With no output, a turn takes about 20 ms.
    for (int waited = 0; waited < kRunTimeoutMs && !status; waited += 20) {
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 20) > 0) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            // Once the child's side is closed, poll keeps reporting the hang-up and read fails, so
            // this break is what ends the inner loop.
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        int st = 0;
        // A death by signal is given as 128 plus the signal's number, as a shell does: SIGKILL, 9,
        // gives 137.
        if (::waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    // After a timeout the child is killed and reaped, so none is left behind; status stays empty
    // and the caller's comparison with 0 fails.
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(master);
    return {out, status};
}

TEST_F(OstrxfrEndToEnd, OnATerminalATransferShowsItsProgressAndThroughAPipeNoBackspaces) {
    write_all(pc() / "BIG.DAT", blob(9000, 3));
    write_all(hh() / "C" / "REMOTE.BIN", blob(4000, 4));
    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());

    const auto [screen, status] =
        run_on_terminal({kOstrxfr.string(), "--com1=" + pty, "/TX=BIG.DAT", "/RX=REMOTE.BIN"}, pc());
    EXPECT_EQ(status, std::optional<int>(0)) << screen;
    // Fragments without line ends, since a terminal by default turns a newline into CR LF. Rates
    // and times vary from run to run, so the text stops before them; the last total is 9000 + 4000
    // = 13000.
    for (const char* part :
         {"Transmit BIG.DAT ", "/9000 ", "%  ", "B/s", " left", "Sent BIG.DAT: 9000 bytes in ", "4000/4000 100%",
          "Received REMOTE.BIN: 4000 bytes in ", "Files sent 1, received 1, skipped 0; 13000 bytes in "})
        EXPECT_NE(screen.find(part), std::string::npos) << part << " in " << screen;

    // Removed so that the second run receives the file anew under the same conditions as the
    // first.
    fs::remove(pc() / "REMOTE.BIN");
    const Result piped = run(pty, {"/TX=BIG.DAT", "/RX=REMOTE.BIN"});
    EXPECT_EQ(piped.code, 0) << piped.screen;
    EXPECT_EQ(piped.screen.find('\b'), std::string::npos) << piped.screen;
    EXPECT_EQ(piped.screen.find(" left"), std::string::npos) << piped.screen;
    // The two lines follow each other directly, so no progress text may stand between them when
    // the output is not a terminal.
    EXPECT_NE(piped.screen.find("Transmit BIG.DAT \nSent BIG.DAT: 9000 bytes in "), std::string::npos) << piped.screen;
}

TEST_F(OstrxfrEndToEnd, VerifiedTransfersKeepTheHandheldsDatesAndNoClobberKeepsTheLocalFile) {
    const std::string remote = blob(7000, 5);
    write_all(hh() / "C" / "REMOTE.BIN", remote);
    const std::time_t dated = 1052204890;  // some day in May 2003
    // Access time and modification time, in that order; the second is the one checked on the
    // received file.
    struct timespec times[2] = {{dated, 0}, {dated, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (hh() / "C" / "REMOTE.BIN").c_str(), times, 0), 0);
    write_all(pc() / "UP.DAT", blob(3000, 6));
    const std::string pty = start_handheld();
    ASSERT_FALSE(pty.empty());

    Result r = run(pty, {"--verify", "/TX=UP.DAT", "/RX=REMOTE.BIN"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_EQ(read_all(hh() / "C" / "UP.DAT"), read_all(pc() / "UP.DAT"));
    EXPECT_EQ(read_all(pc() / "REMOTE.BIN"), remote);
    struct stat st {};
    ASSERT_EQ(::stat((pc() / "REMOTE.BIN").c_str(), &st), 0);
    // Integer division rounds an odd second down: 1052204891 would become 1052204890. The date
    // used here is even and so comes through unchanged.
    EXPECT_EQ(st.st_mtime, dated / 2 * 2) << "the handheld's date, in DOS's 2-second steps";

    // Different content under the same name, so an overwrite would show. UP.DAT is on both sides
    // as well, and the pattern *.* takes in both files.
    write_all(pc() / "REMOTE.BIN", "mine");
    r = run(pty, {"--no-clobber", "/RX=*.*"});
    EXPECT_EQ(r.code, 30) << r.screen;
    EXPECT_EQ(read_all(pc() / "REMOTE.BIN"), "mine");
    EXPECT_EQ(read_all(pc() / "UP.DAT"), read_all(hh() / "C" / "UP.DAT"));
    EXPECT_NE(r.screen.find("Skip REMOTE.BIN: a file of that name is here already.\n"), std::string::npos) << r.screen;
}

// Looks once at the names directly in `dir`, without going into its folders.
bool present(const fs::path& dir, const std::function<bool(const std::string&)>& matches) {
    for (const auto& e : fs::directory_iterator(dir))
        if (matches(e.path().filename().string())) return true;
    return false;
}

// Whether a file whose name `matches` shows up in `dir` within a few seconds.
bool appears(const fs::path& dir, const std::function<bool(const std::string&)>& matches) {
    // Polls every 20 ms (usleep takes microseconds) for about kStartTimeoutMs in total, so a file
    // that comes and goes between two looks can be missed.
    for (int waited = 0; waited < kStartTimeoutMs; waited += 20) {
        if (present(dir, matches)) return true;
        ::usleep(20000);
    }
    return false;
}

// Prefix and length together: "OLRX" and eight more characters.
bool receive_temporary(const std::string& n) { return n.rfind("OLRX", 0) == 0 && n.size() == 12; }
bool peer_part_file(const std::string& n) { return n.rfind(".olnk-", 0) == 0; }

TEST_F(OstrxfrEndToEnd, SigtermLeavesNoTemporaryFileOnEitherSide) {
    // Large enough to be caught under way: at 38400 baud and ten bits to a byte, 200000 bytes take
    // about 52 seconds.
    write_all(hh() / "C" / "BIG.DAT", blob(200000, 3));
    write_all(pc() / "OUT.DAT", blob(200000, 4));
    {
        const std::string pty = start_handheld();
        ASSERT_FALSE(pty.empty());
        Child pc_side({kOstrxfr.string(), "--com1=" + pty, "/TX=OUT.DAT"}, pc());
        // The part file shows that the transfer has begun; a signal sent earlier would test
        // nothing. The handheld is then stopped while receiving, and neither the part file nor a
        // cut-off OUT.DAT may remain.
        ASSERT_TRUE(appears(hh() / "C", peer_part_file)) << pc_side.output();
        emu_->terminate();
        EXPECT_TRUE(emu_->wait(kStartTimeoutMs).has_value());
        EXPECT_FALSE(present(hh() / "C", [](const std::string& n) { return peer_part_file(n) || n == "OUT.DAT"; }));
    }
    {
        // The other direction, with a new handheld in place of the ended one: now ostrxfr is the
        // receiver and the one stopped, so its own folder is checked.
        const std::string pty = start_handheld();
        ASSERT_FALSE(pty.empty());
        Child pc_side({kOstrxfr.string(), "--com1=" + pty, "/RX=BIG.DAT"}, pc());
        ASSERT_TRUE(appears(pc(), receive_temporary)) << pc_side.output();
        pc_side.terminate();
        EXPECT_EQ(pc_side.wait(kRunTimeoutMs), std::optional<int>(128 + SIGTERM)) << pc_side.output();
        EXPECT_FALSE(present(pc(), [](const std::string& n) { return receive_temporary(n) || n == "BIG.DAT"; }));
    }
}

TEST_F(OstrxfrEndToEnd, HostFailuresExitOutsideTheProgramsCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    // No handheld is started, as these runs are to fail on the host's side. The expected codes, 64
    // to 74, stay clear of the 1 to 30 that other tests expect for the program's own results.
    // OSTRXFR.CFG serves as an ordinary file that exists, written by SetUp.
    const std::vector<Case> cases = {
        {{"--com1=/dev/ttyNOSUCH-port", "/DIR"}, 66, "no such serial device"},
        {{"--com1=" + (pc() / "OSTRXFR.CFG").string(), "/DIR"}, 69, "not a serial device"},
        {{"--com1=/tmp", "/DIR"}, 69, "/tmp: not a serial device"},
        {{"--log=" + (root_ / "absent" / "x.log").string(), "--com1=sim", "/DIR"}, 74, "cannot write the log"},
        {{"--com1=sim", "--sim-root=" + (root_ / "absent").string(), "/DIR"}, 66, "absent"},
        {{"--frobnicate", "/DIR"}, 64, "unknown option"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kOstrxfr.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Started directly and not through run(), which would put its own --com1 in front of the
        // one under test.
        Child child(argv, pc());
        EXPECT_EQ(child.wait(kRunTimeoutMs), std::optional<int>(c.code)) << c.args[0];
        EXPECT_NE(child.output().find(c.says), std::string::npos) << child.output();
    }
}

TEST_F(OstrxfrEndToEnd, UsageWithoutArguments) {
    Child child({kOstrxfr.string()}, pc());
    EXPECT_EQ(child.wait(kRunTimeoutMs), std::optional<int>(1));
    EXPECT_NE(child.output().find("Valid command line parameters are :-"), std::string::npos);
}

}  // namespace
