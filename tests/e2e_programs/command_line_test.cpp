// The five executables' command lines as a technician types them: each takes "--opt VAL" and
// "--opt=VAL", -h and -V, and refuses a bad option with one line and exit status 64.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

// Runs each built program as a child process and checks its exit status and its output text. The
// table kPrograms holds the path of each and a bad value to try on it, and run() starts one and
// waits for it to end. Two tests loop over the whole table, while the other two pick entries by
// index, so the order of the table matters. The peers that keep running are started directly as a
// Child, since run() would only wait for its timeout.
struct Program {
    const char* name;
    fs::path path;
    // A bad value in the two forms, and the line it gets.
    std::vector<std::string> bad_spaced, bad_joined;
    const char* bad_says;
};

// The last two tests use these by position: 0 quendal, 1 ostrxfr, 2 receiver-sim, 3 olnk-emu, 4
// line-sim. A new entry belongs at the end, or those indexes must change with it. The two ostrxfr
// cases are different mistakes, an option where a value is due and a value given to a switch, so
// no single message is set for them.
const Program kPrograms[] = {
    {"quendal",
     fs::path(BINARY_ROOT) / "quendal" / "quendal",
     {"--scale", "0"},
     {"--scale=0"},
     "quendal: --scale: bad value '0' (expected a whole number from 1 to 16)\n"},
    {"ostrxfr", fs::path(BINARY_ROOT) / "ostrxfr" / "ostrxfr", {"--sim-root", "--quiet"}, {"--quiet=yes"}, nullptr},
    {"receiver-sim",
     fs::path(BINARY_ROOT) / "peers" / "receiver" / "receiver-sim",
     {"--radio", "5"},
     {"--radio=5"},
     "receiver-sim: --radio: bad value '5' (expected 0, 1 or 2)\n"},
    {"olnk-emu",
     fs::path(BINARY_ROOT) / "peers" / "olnk" / "olnk-emu",
     {"--baud", "300"},
     {"--baud=300"},
     "olnk-emu: --baud: unknown speed '300' (expected 1200, 2400, 4800, 9600, 19200 or 38400)\n"},
    {"line-sim",
     fs::path(BINARY_ROOT) / "peers" / "linesim" / "line-sim",
     {"--baud", "9600", "--drop", "2"},
     {"--baud=9600", "--drop=2"},
     "line-sim: --drop: bad value '2' (expected a chance from 0 to 1)\n"},
};

// A status of -1 stands for a program that did not end in time.
struct Ran {
    int status = -1;
    std::string output;
};

// Takes args by value because the program's path is inserted in front as argv[0].
Ran run(const fs::path& program, std::vector<std::string> args, const fs::path& cwd = fs::temp_directory_path()) {
    args.insert(args.begin(), program.string());
    e2e::Child child(args, cwd);
    const std::optional<int> status = child.wait(15000);
    return {status.value_or(-1), child.output()};
}

class ProgramsCommandLine : public ::testing::Test {
protected:
    // One program that is not built skips the test, before the folder is made. The process id in
    // the folder's name keeps test processes that run side by side apart, and JOB1.TXT is the file
    // the /DIR listing must show.
    void SetUp() override {
        for (const Program& p : kPrograms)
            if (!fs::exists(p.path)) GTEST_SKIP() << p.path << " not built";
        dir = fs::temp_directory_path() / ("programs_cli_" + std::to_string(::getpid()));
        fs::create_directories(dir / "hh" / "C");
        std::ofstream(dir / "hh" / "C" / "JOB1.TXT") << "job\r\n";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(ProgramsCommandLine, HelpAndVersionLongAndShort) {
    for (const Program& p : kPrograms) {
        const Ran help = run(p.path, {"--help"});
        EXPECT_EQ(help.status, 0) << p.name;
        // A result of 0 from rfind with start 0 means the output begins with this text, so nothing
        // may be printed ahead of the usage line.
        EXPECT_EQ(help.output.rfind(std::string("Usage: ") + p.name + " ", 0), 0u) << p.name << ": " << help.output;
        EXPECT_NE(help.output.find("  -h, --help"), std::string::npos) << p.name;
        EXPECT_NE(help.output.find("  -V, --version"), std::string::npos) << p.name;
        const Ran h = run(p.path, {"-h"});
        EXPECT_EQ(h.status, 0) << p.name;
        EXPECT_EQ(h.output, help.output) << p.name;

        const Ran version = run(p.path, {"--version"});
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.output.rfind(std::string(p.name) + " ", 0), 0u) << version.output;
        EXPECT_EQ(std::count(version.output.begin(), version.output.end(), '\n'), 1) << version.output;
        EXPECT_EQ(run(p.path, {"-V"}).output, version.output) << p.name;
    }
}

TEST_F(ProgramsCommandLine, ABadOptionIsOneLineAndStatus64) {
    for (const Program& p : kPrograms) {
        // Five command lines for each program: an unknown long option without and with a value, an
        // unknown short one, and the program's own bad value in both forms.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--bogus"}, {"--bogus=1"}, {"-Z"}, p.bad_spaced, p.bad_joined}) {
            const Ran r = run(p.path, args);
            EXPECT_EQ(r.status, 64) << p.name << " " << args[0];
            // Counting newlines shows that the message is a single line, with no usage text after
            // it.
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << p.name << ": " << r.output;
            EXPECT_EQ(r.output.rfind(std::string(p.name) + ": ", 0), 0u) << r.output;
        }
        EXPECT_EQ(run(p.path, {"--bogus"}).output, std::string(p.name) + ": unknown option --bogus\n");
        EXPECT_EQ(run(p.path, {"-Z"}).output, std::string(p.name) + ": unknown option -Z\n");
        // Both forms must give the same text, so "--scale=0" is reported as option --scale with
        // value '0', just like "--scale 0". A null bad_says leaves only the checks above.
        if (p.bad_says) {
            EXPECT_EQ(run(p.path, p.bad_spaced).output, p.bad_says);
            EXPECT_EQ(run(p.path, p.bad_joined).output, p.bad_says);
        }
    }
}

TEST_F(ProgramsCommandLine, QuendalAndOstrxfrTakeBothForms) {
    // quendal reaches the home screen on the simulated receiver, and ostrxfr lists the
    // simulated handheld's folder: both value forms on one line.
    std::ofstream(dir / "home.keys") << "idle\n";
    // Mixes the forms on purpose: --com2 and --keys take the next argument, --display and
    // --dump-text use "=".
    const Ran q = run(kPrograms[0].path, {"--com2", "sim", "--display=none", "--keys", (dir / "home.keys").string(),
                                          "--dump-text=" + (dir / "home.txt").string()});
    // The script holds a single idle and never quits the program, so the expected end is status 3,
    // not 0.
    EXPECT_EQ(q.status, 3) << "the key script ran out: " << q.output;
    std::ifstream home(dir / "home.txt");
    const std::string screen((std::istreambuf_iterator<char>(home)), std::istreambuf_iterator<char>());
    EXPECT_NE(screen.find("GPS terminal"), std::string::npos) << screen;

    // The second line also puts /DIR between the options, so options must be accepted after a
    // command.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--com1", "sim", "--sim-root", (dir / "hh").string(), "-q", "/DIR"},
          {"--com1=sim", "/DIR", "--sim-root=" + (dir / "hh").string(), "--quiet"}}) {
        const Ran o = run(kPrograms[1].path, args, dir);
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_NE(o.output.find("JOB1.TXT"), std::string::npos) << o.output;
    }
}

TEST_F(ProgramsCommandLine, ThePeersTakeBothForms) {
    // Each runs on its new pty (its name on stdout) until it is told to stop.
    struct Case {
        // A reference is enough because kPrograms lives as long as the process.
        const Program& program;
        std::vector<std::string> spaced, joined;
    };
    const std::string root = (dir / "hh").string();
    // line-sim gets no --pty, yet it must name a pty like the other two.
    const Case cases[] = {
        {kPrograms[2], {"--model", "2102", "--pty"}, {"--model=2102", "--pty"}},
        {kPrograms[3], {"--root", root, "--pty", "--baud", "9600"}, {"--root=" + root, "--pty", "--baud=9600"}},
        {kPrograms[4], {"--baud", "9600", "--latency-ms", "5"}, {"--baud=9600", "--latency-ms=5"}},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args : {c.spaced, c.joined}) {
            std::vector<std::string> argv = args;
            argv.insert(argv.begin(), c.program.path.string());
            e2e::Child child(argv, dir);
            // The pty's name shows that the program has accepted its options and is running; only
            // then is it told to stop. A timeout is recorded without leaving the loop, so the
            // child is still terminated below.
            EXPECT_TRUE(child.read_until(
                [](const std::string& out) { return out.find("/dev/pts/") != std::string::npos; }, 5000))
                << c.program.name << " " << args[0] << ": " << child.output();
            child.terminate();
            // Status 0 means the program ended in order when asked to. One that is still running
            // after 5 seconds gives no status, which does not equal 0 and fails as well.
            EXPECT_EQ(child.wait(5000), 0) << c.program.name << " " << args[0] << ": " << child.output();
        }
    }
}

}  // namespace
