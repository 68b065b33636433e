// The option table every program's command line goes through: both value forms, short
// letters, "--", the program's own arguments in order, and the one-line usage errors; the
// help, man page text and completion made from the same table.
#include "pc/host/option_table.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace pc::host {
namespace {

// What the table's options took, in command-line order, as "name=value".
struct Taken {
    // A flag has no value and leaves its name with a bare equals sign, as in "quiet=".
    std::vector<std::string> seen;
};

// The entries keep a reference to `taken`, so it must outlive the table. The names, letters and
// defaults here are what the expected errors, help and man page below are written against.
OptionTable table(Taken& taken) {
    OptionTable t;
    t.program = "prog";
    t.version = "1.0";
    t.usage = "[HOST OPTIONS] [/SWITCH ...]";
    t.summary = "a test program";
    t.takes_arguments = true;
    // An option known by name but refused with this reason: --display gives "--display: does not
    // apply: prog has no display".
    t.not_here["display"] = "prog has no display";
    const auto add = [&](OptionEntry e) {
        // Copied out because `e` is moved into the table while the lambda goes on needing the
        // name.
        const std::string name = e.name;
        // Returned text means refusal, and the parser puts the option's name in front: "3" for
        // scale becomes "--scale: bad value '3' (expected 1 or 2)". A refused value is not
        // recorded.
        e.take = [&taken, name](const std::string& v) -> std::string {
            if (name == "scale" && v != "1" && v != "2") return "bad value '" + v + "' (expected 1 or 2)";
            taken.seen.push_back(name + "=" + v);
            return "";
        };
        t.entries.push_back(std::move(e));
    };
    // The fields are name, value name, description, default and short letter.
    add({"com1", "DEV", "the first port", "/dev/ttyS0"});
    add({"scale", "N", "how big", "1"});
    // The empty value name makes this a flag; the empty default only fills the place before the
    // short letter.
    add({"quiet", "", "say less", "", 'q'});
    add({"verify", "", "check every file"});
    add({"log", "FILE", "where the log goes", "", 'l'});
    return t;
}

// Holds copies of what parse() saw, because its table and Taken are gone when it returns.
struct Outcome {
    bool ok = false;
    std::string error;
    std::vector<std::string> seen, arguments;
    bool help = false, version = false;
};

// Adds the program name as argv[0] and parses with a fresh table, so no case sees options taken by
// another.
Outcome parse(std::vector<const char*> args, bool takes_arguments = true) {
    args.insert(args.begin(), "prog");
    Taken taken;
    OptionTable t = table(taken);
    t.takes_arguments = takes_arguments;
    Outcome o;
    const std::optional<ParsedCommandLine> p =
        parse_command_line(t, static_cast<int>(args.size()), args.data(), o.error);
    o.ok = p.has_value();
    // Copied whether or not parsing succeeded, while the fields below exist only with a result.
    o.seen = taken.seen;
    if (p) {
        o.arguments = p->arguments;
        o.help = p->help;
        o.version = p->version;
    }
    return o;
}

using Strings = std::vector<std::string>;

TEST(OptionTable, TakesBothFormsShortLettersAndTheProgramsArgumentsInOrder) {
    struct Case {
        std::vector<const char*> args;
        Strings seen, arguments;
    };
    const Case cases[] = {
        {{"--com1=sim"}, {"com1=sim"}, {}},
        {{"--com1", "sim"}, {"com1=sim"}, {}},
        {{"--com1", "sim", "1"}, {"com1=sim"}, {"1"}},
        {{"--com1=a=b"}, {"com1=a=b"}, {}},
        {{"--com1", "/RX=*.DAT"}, {"com1=/RX=*.DAT"}, {}},            // a value may look like a switch
        {{"--scale", "1", "--scale=2"}, {"scale=1", "scale=2"}, {}},  // each time, in order: the last wins
        {{"-q", "/RX=A", "/TX=B"}, {"quiet="}, {"/RX=A", "/TX=B"}},   // a flag never takes the next argument
        {{"/RX=A", "--quiet", "/TX=B"}, {"quiet="}, {"/RX=A", "/TX=B"}},
        {{"--verify", "1"}, {"verify="}, {"1"}},
        {{"-q", "-l", "f.log"}, {"quiet=", "log=f.log"}, {}},
        {{"-lf.log"}, {"log=f.log"}, {}},
        {{"-ql", "f.log"}, {"quiet=", "log=f.log"}, {}},
        {{"--log", "-"}, {"log=-"}, {}},
        {{"--com1", "-95"}, {"com1=-95"}, {}},  // a negative number is a value
        {{"-1", "-"}, {}, {"-1", "-"}},         // and else the program's own
        {{"/A", "--", "--quiet", "-q", "--com1=x"}, {}, {"/A", "--quiet", "-q", "--com1=x"}},
        {{"--", "--"}, {}, {"--"}},
    };
    for (const Case& c : cases) {
        // Used in failure messages only, to show which command line went wrong.
        const std::string line = [&] {
            std::string s;
            for (const char* a : c.args) s += std::string(a) + " ";
            return s;
        }();
        const Outcome o = parse(c.args);
        // Stops the test at the first refused line, since the two comparisons after it would only
        // repeat the failure.
        ASSERT_TRUE(o.ok) << line << ": " << o.error;
        EXPECT_EQ(o.seen, c.seen) << line;
        EXPECT_EQ(o.arguments, c.arguments) << line;
    }
}

TEST(OptionTable, EveryProgramHasHelpAndVersion) {
    for (const char* h : {"-h", "--help"}) {
        // The program's own argument stands before the option here and after it in the version
        // loop; neither order may hide the option.
        const Outcome o = parse({"/A", h});
        EXPECT_TRUE(o.ok && o.help && !o.version) << h;
    }
    for (const char* v : {"-V", "--version"}) {
        const Outcome o = parse({v, "/A"});
        EXPECT_TRUE(o.ok && o.version && !o.help) << v;
    }
    // Short letters may share one dash: q is a flag, so h is read as the next letter.
    EXPECT_TRUE(parse({"-qh"}).help);
}

TEST(OptionTable, AUsageErrorIsOneLineNamingTheOption) {
    struct Case {
        std::vector<const char*> args;
        // The whole message, compared exactly. It has no "prog: " in front, and a short letter is
        // reported by its long name: "-l" without a value complains about --log.
        std::string error;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"--bogus", "x"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"-qx"}, "unknown option -x"},
        {{"--q"}, "unknown option --q"},
        {{"--Quiet"}, "unknown option --Quiet"},
        {{"--com1"}, "--com1: needs a value (--com1=DEV)"},
        {{"--com1="}, "--com1: needs a value (--com1=DEV)"},
        {{"--com1", "--quiet"}, "--com1: needs a value (--com1=DEV)"},  // an option is not a value
        {{"--com1", "-q"}, "--com1: needs a value (--com1=DEV)"},
        {{"-l"}, "--log: needs a value (--log=FILE)"},
        {{"--quiet=1"}, "--quiet: takes no value"},
        {{"--quiet=true"}, "--quiet: takes no value"},
        {{"-q=1"}, "--quiet: takes no value"},
        {{"--help=yes"}, "--help: takes no value"},
        {{"--scale", "3"}, "--scale: bad value '3' (expected 1 or 2)"},
        {{"--scale=3"}, "--scale: bad value '3' (expected 1 or 2)"},
        {{"--display=none"}, "--display: does not apply: prog has no display"},
        {{"--display", "none"}, "--display: does not apply: prog has no display"},
        {{"--print-options=html"}, "--print-options: bad value 'html' (expected scdoc or completion)"},
    };
    for (const Case& c : cases) {
        const Outcome o = parse(c.args);
        EXPECT_FALSE(o.ok) << c.args[0];
        EXPECT_EQ(o.error, c.error) << c.args[0];
        // A line break here would split the single message that host_main prints.
        EXPECT_EQ(o.error.find('\n'), std::string::npos) << c.args[0];
    }
    // With takes_arguments off, --quiet is still taken and the first plain word is the error.
    const Outcome own = parse({"--quiet", "extra"}, false);
    EXPECT_FALSE(own.ok);
    EXPECT_EQ(own.error, "unexpected argument 'extra'") << "a program without arguments of its own";
}

TEST(OptionTable, HelpListsEveryOptionWithItsShortLetterAndDefault) {
    Taken taken;
    OptionTable t = table(taken);
    t.epilogue = "Examples:\n  prog --com1=sim /DIR\n";
    const std::string help = options_help(t);
    // The newline at the start of most of these pins the text to the beginning of a line, so the
    // indent and the column of the description are checked too.
    for (const char* line :
         {"Usage: prog [HOST OPTIONS] [/SWITCH ...]\na test program\n\nOptions:\n",
          "\n      --com1=DEV          the first port; default: /dev/ttyS0\n", "\n  -q, --quiet             say less\n",
          "\n  -l, --log=FILE          where the log goes\n", "\n  -h, --help              show this help and stop\n",
          "\n  -V, --version           show the version and stop\n", "\n\nExamples:\n  prog --com1=sim /DIR\n"})
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    // The parser knows --print-options, as its error for "html" shows, but the help leaves it out.
    EXPECT_EQ(help.find("print-options"), std::string::npos) << "hidden";
    // Names in not_here serve the error message only and are not listed.
    EXPECT_EQ(help.find("display"), std::string::npos) << "not this program's";
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

TEST(OptionTable, ManPageAndCompletionComeFromTheSameEntries) {
    Taken taken;
    OptionTable t = table(taken);
    // The longer text replaces the short description in the man page: "the first port" gives way
    // to it there.
    t.entries[0].details = "What the port is wired to.";
    t.entries[0].choices = {"pty", "sim"};
    OptionEntry com2{"com2", "DEV", "the second port"};
    // Equal details let the page put --com1 and --com2 under one heading with the text given once.
    // The choices are not copied, so the completion lists "pty sim" for --com1 and nothing after
    // DEV for --com2.
    com2.details = t.entries[0].details;
    t.entries.insert(t.entries.begin() + 1, com2);
    // Shows three changes at once: the stars are escaped, the first letter becomes a capital and a
    // full stop is added. The underscore in the option's name stays as it is.
    t.entries.push_back({"star_name", "", "a *bold* claim"});
    const std::string page = options_scdoc(t);
    for (const char* text :
         {"*--com1*=_DEV_, *--com2*=_DEV_\n\tWhat the port is wired to.\n\n",
          "*--scale*=_N_\n\tHow big. Default: 1.\n\n", "*-q*, *--quiet*\n\tSay less.\n\n", "*-l*, *--log*=_FILE_\n",
          "*-h*, *--help*\n", "*-V*, *--version*\n", "*--star_name*\n\tA \\*bold\\* claim.\n"})
        EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
    EXPECT_EQ(page.find("print-options"), std::string::npos);

    // A line holds the option, its value name or "-" for a flag, and then the choices. A long name
    // that takes a value ends in "="; a short letter does not.
    const std::string completion = options_completion(t);
    for (const char* line : {"--com1= DEV pty sim\n", "--com2= DEV\n", "--quiet -\n", "-q -\n", "--log= FILE\n",
                             "-l FILE\n", "--help -\n", "-h -\n", "-V -\n"})
        EXPECT_NE(completion.find(line), std::string::npos) << line << "\n" << completion;
    EXPECT_EQ(completion.find("print-options"), std::string::npos);
    // print_options only picks the form by name; the text must equal that of the direct call.
    EXPECT_EQ(print_options(t, "scdoc"), page);
    EXPECT_EQ(print_options(t, "completion"), completion);
}

TEST(OptionTable, ValueNamesAreUnderlinedWordByWordInThePage) {
    OptionTable t;
    t.program = "p";
    // The marks | = [ ] and the comma separate words and stay outside the underlining, while a
    // colon or a dot belongs to its word: CMD=MODE[,SKIP] becomes _CMD_=_MODE_[,_SKIP_], but C:DIR
    // becomes _C:DIR_.
    t.entries = {{"display", "auto|window|terminal:MODE", "where"},
                 {"fail", "CMD=MODE[,SKIP]", "fail"},
                 {"drive", "C:DIR", "a drive"},
                 {"shot", "FILE.png", "a picture"}};
    const std::string page = options_scdoc(t);
    for (const char* heading : {"*--display*=_auto_|_window_|_terminal:MODE_\n", "*--fail*=_CMD_=_MODE_[,_SKIP_]\n",
                                "*--drive*=_C:DIR_\n", "*--shot*=_FILE.png_\n"})
        EXPECT_NE(page.find(heading), std::string::npos) << heading << page;
}

}  // namespace
}  // namespace pc::host
