// The programs' command lines as a new user meets them: the help fits an 80-column terminal
// and lists only what applies; quendal's own argument is checked against the ports wired.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

// Each test starts a built executable as a child process through `run` and judges it by two things
// alone, its exit status and the text it printed. The paths hang off BINARY_ROOT, and a program
// that isn't there skips the test instead of failing it.
const fs::path kQuendal = fs::path(BINARY_ROOT) / "quendal" / "quendal";
const fs::path kOstrxfr = fs::path(BINARY_ROOT) / "ostrxfr" / "ostrxfr";

struct Ran {
    int status = -1;
    std::string output;
};

Ran run(const fs::path& program, std::vector<std::string> args) {
    args.insert(args.begin(), program.string());
    e2e::Child child(args, fs::temp_directory_path());
    // A child that yields no status in this wait gives -1, which matches neither the 0 nor the 64
    // the tests expect, so a hang fails.
    const std::optional<int> status = child.wait(10000);
    return {status.value_or(-1), child.output()};
}

TEST(CommandLine, HelpFitsEightyColumnsAndListsWhatApplies) {
    for (const fs::path& program : {kQuendal, kOstrxfr}) {
        if (!fs::exists(program)) GTEST_SKIP() << program << " not built";
        const Ran help = run(program, {"--help"});
        EXPECT_EQ(help.status, 0) << program;
        std::istringstream lines(help.output);
        // Only a word no wrap can break (the default folder's path, as long as the tree it is
        // in) may stand past the width, alone on its line.
        for (std::string line; std::getline(lines, line);) {
            const std::size_t text = line.find_first_not_of(' ');
            const bool one_word = text != std::string::npos && line.find(' ', text) == std::string::npos;
            if (!one_word) {
                EXPECT_LE(line.size(), 79u) << program << ": " << line;
            }
        }
        const bool has_display = program == kQuendal;
        for (const char* option : {"--display=", "--screenshot=", "--dump-text="})
            EXPECT_EQ(help.output.find(option) != std::string::npos, has_display) << program << " " << option;
        EXPECT_NE(help.output.find("--keys=FILE"), std::string::npos) << program;
    }
}

TEST(CommandLine, QuendalsArgumentIsCheckedAgainstThePortsWired) {
    if (!fs::exists(kQuendal)) GTEST_SKIP() << "quendal not built";
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // With only COM2 wired, "1" is refused with a hint to add --com1; with only COM1, the hint is
    // the same command plus "1".
    const Case cases[] = {
        {{"--com1=sim"}, "quendal --com1=sim 1"},
        {{"--com2=sim", "1"}, "add --com1=DEV"},
        {{"--com2=sim", "1", "2"}, "one argument at most"},
        {{"--com2=sim", "com1"}, "unknown argument 'com1'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--display=none");
        const Ran r = run(kQuendal, args);
        // 64 is EX_USAGE in sysexits.h.
        EXPECT_EQ(r.status, 64) << c.args[0] << ": a usage error";
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Usage: quendal [HOST OPTIONS] [1]"), std::string::npos) << r.output;
    }
}

}  // namespace
