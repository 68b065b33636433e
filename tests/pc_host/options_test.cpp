// Host options: every option, the errors, and what reaches the program as its command line.
// (The parser under them, both value forms and the short letters: option_table_test.cpp.)
#include "pc/host/options.h"

#include <gtest/gtest.h>

#include "pc/host/window.h"

namespace pc::host {
namespace {

// Checks how a program's description and its command line combine into HostOptions, and how the
// same description yields the help and the completion. info() describes one program with a default
// port, a default drive and two options of its own, and parse() runs the host's parser on a list
// of arguments. Tests that need another kind of program change a copy of info() and pass it along.
// Several expectations depend on window_built(), so that they hold with and without SDL2.
ProgramInfo info() {
    ProgramInfo i;
    i.name = "prog";
    i.version = "1.0";
    i.summary = "a test program";
    i.usage = "[1|2]";
    // The first place is COM1; an empty string means the program has no default for that port.
    i.default_com = {"/dev/ttyS0", "", "", ""};
    i.default_drives = {{'C', "data/drive_c"}};
    // Name, value name, description and default. "fast" has an empty value name, which makes it a
    // flag.
    i.extra = {{"sim-root", "DIR", "folder the simulated peer serves", "data/handheld"}, {"fast", "", "a flag", ""}};
    i.help_epilogue = "Keys: F1 help.";
    return i;
}

// Puts "prog" in front as argv[0]. On refusal the result is empty and the reason is in `error`.
std::optional<HostOptions> parse(std::vector<const char*> args, std::string& error, const ProgramInfo& i = info()) {
    args.insert(args.begin(), "prog");
    return parse_host_options(static_cast<int>(args.size()), args.data(), i, error);
}

TEST(HostOptions, EveryOptionIsTaken) {
    std::string error;
    // The drive letters come in both cases: "d:" is stored under 'D', and "C:" replaces the
    // default folder from info().
    auto o = parse({"--com1=/dev/ttyUSB0", "--com2=sim", "--com3=pty", "--com4=/dev/serial/by-id/usb-x",
                    "--drive=d:/tmp/d", "--drive=C:/tmp/c", "--display=none", "--keys=k.txt", "--screenshot=s.png",
                    "--dump-text=d.txt", "--trace=t.log", "--sim-root=/srv", "--fast"},
                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->com[0], "/dev/ttyUSB0");
    EXPECT_EQ(o->com[1], "sim");
    EXPECT_EQ(o->com[2], "pty");
    EXPECT_EQ(o->com[3], "/dev/serial/by-id/usb-x");
    EXPECT_EQ(o->drives.at('C'), "/tmp/c");
    EXPECT_EQ(o->drives.at('D'), "/tmp/d");
    EXPECT_EQ(o->display, "none");
    EXPECT_EQ(o->keys_file, "k.txt");
    EXPECT_EQ(o->screenshot, "s.png");
    EXPECT_EQ(o->dump_text, "d.txt");
    EXPECT_EQ(o->trace, "t.log");
    EXPECT_EQ(o->extra.at("sim-root"), "/srv");
    // A flag has no value to store, so being given is recorded as "1".
    EXPECT_EQ(o->extra.at("fast"), "1");
    EXPECT_FALSE(o->help);
    // Every argument above belonged to the host, so nothing is left for the program.
    EXPECT_TRUE(o->dos_args.empty());
}

TEST(HostOptions, DefaultsAndProgramArguments) {
    std::string error;
    // "terminal" is the value of --display and not an argument. A lone "-" goes to the program,
    // and after "--", which is dropped itself, so do --raw and -y, although -y alone would be an
    // unknown option.
    auto o = parse({"1", "--display", "terminal", "/x", "-", "--", "--raw", "-y"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->dos_args, (std::vector<std::string>{"1", "/x", "-", "--raw", "-y"}));
    EXPECT_EQ(o->com[0], "") << "defaults are the program's; only what was given is here";
    EXPECT_EQ(o->drives.at('C'), "data/drive_c");
    EXPECT_EQ(o->extra.at("sim-root"), "data/handheld");
    // A flag that was not given is absent, not present with an empty value, so callers can test
    // for the name.
    EXPECT_EQ(o->extra.count("fast"), 0u);
    EXPECT_EQ(o->display, "terminal");

    // The value is split at the colon: the part before it goes to `display`, the part after it to
    // `display_mode`.
    auto forced = parse({"--display=terminal:text-small"}, error);
    ASSERT_TRUE(forced) << error;
    EXPECT_EQ(forced->display, "terminal");
    EXPECT_EQ(forced->display_mode, "text-small");

    // All three are recorded side by side; the parser does not choose between them.
    auto h = parse({"-h", "-V", "--print-options=scdoc"}, error);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->help);
    EXPECT_TRUE(h->version);
    EXPECT_EQ(h->print_options, "scdoc");
}

TEST(HostOptions, ErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        // The beginning of the message; some cases leave out the list of expected values that
        // follows.
        std::string says;
    };
    // Each one line, naming the option first; the checks keep what they expect.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"--com5=x"}, "unknown option --com5"},
        {{"-y"}, "unknown option -y"},
        {{"--com1"}, "--com1: needs a value (--com1=DEV)"},
        {{"--com1="}, "--com1: needs a value"},
        {{"--drive=C"}, "--drive: bad value 'C' (expected LETTER:FOLDER, e.g. C:data/drive_c)"},
        {{"--drive", "1:x"}, "--drive: bad value '1:x'"},
        {{"--drive=C:"}, "--drive: bad value"},
        {{"--display=x11"}, "--display: bad value 'x11' (expected auto, window, terminal, terminal:MODE"},
        {{"--display=terminal:big"},
         "--display: bad value 'terminal:big' (expected auto, window, terminal, "
         "terminal:MODE with MODE one of quadrants|halfblocks|braille|ascii|text|"
         "text-small, or none)"},
        {{"--display=none:text"}, "--display: bad value"},
        {{"--display=terminal:"}, "--display: bad value"},
        {{"--scale=0"}, "--scale: bad value '0' (expected a whole number from 1 to 16)"},
        {{"--scale", "17"}, "--scale: bad value '17'"},
        {{"--scale=4x"}, "--scale: bad value"},
        {{"--scale=-2"}, "--scale: bad value"},
        {{"--scale"}, "--scale: needs a value"},
        {{"--theme=amber"}, "--theme: bad value 'amber' (expected lcd or mono)"},
        {{"--sound=yes"}, "--sound: bad value 'yes' (expected on or off)"},
        {{"--speaker-log"}, "--speaker-log: needs a value"},
        {{"--keys"}, "--keys: needs a value"},
        {{"--screenshot="}, "--screenshot: needs a value"},
        {{"--trace", "--keys=k"}, "--trace: needs a value"},
        {{"--help=yes"}, "--help: takes no value"},
        {{"--fast=1"}, "--fast: takes no value"},
        {{"--sim-root"}, "--sim-root: needs a value (--sim-root=DIR)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, error)) << c.args[0];
        // Position 0 means the message starts with this text, so the option's name comes first.
        EXPECT_EQ(error.find(c.says), 0u) << c.args[0] << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // The same kind of value is accepted for --drive in the first test; here the program's
    // description alone rules the option out.
    ProgramInfo native = info();
    native.native_dos = true;
    std::string error;
    EXPECT_FALSE(parse({"--drive=C:/tmp"}, error, native));
    EXPECT_EQ(error, "--drive: does not apply: prog uses the host's own folders");
}

TEST(HostOptions, WindowAndSpeakerOptions) {
    std::string error;
    // An empty command line, to see the defaults.
    auto d = parse({}, error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->scale, 4);
    EXPECT_EQ(d->theme, "lcd");
    EXPECT_FALSE(d->sound.has_value()) << "unset: the display decides";
    // 16 is the largest scale allowed; 17 is refused among the errors above.
    auto o = parse({"--display=auto", "--scale=16", "--theme=mono", "--sound=off", "--speaker-log=tones.txt"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->display, "auto");
    EXPECT_EQ(o->scale, 16);
    EXPECT_EQ(o->theme, "mono");
    // `sound` is an optional, so this comparison fails for an unset value as well as for true.
    EXPECT_EQ(o->sound, false);
    EXPECT_EQ(o->speaker_log, "tones.txt");
    EXPECT_EQ(parse({"--sound=on"}, error)->sound, true);
    // Without SDL2 the window is refused, and the help says why.
    auto w = parse({"--display=window"}, error);
    // Equality covers both builds: with SDL2 the option must be taken, without it refused.
    EXPECT_EQ(w.has_value(), window_built()) << error;
    const std::string help = host_help(info());
    // The two sides agree when the note about SDL2 is present exactly in builds that lack the
    // window.
    EXPECT_EQ(help.find("built without SDL2") == std::string::npos, window_built());
    // --scale is listed only where there is a window, although the parser took it above in either
    // build.
    EXPECT_EQ(help.find("--scale=N") != std::string::npos, window_built());
}

TEST(HostOptions, HelpDocumentsEveryOptionAndTheDefaults) {
    // info() sets a summary, usage, port, drive, extra options and epilogue, so that each of them
    // can be looked for in the text.
    std::string help = host_help(info());
    for (const char* s : {"Usage: prog [HOST OPTIONS] [1|2]",
                          "a test program",
                          "--com1=DEV",
                          "--com4=DEV",
                          "  -h, --help",
                          "  -V, --version",
                          "Host failures exit with 64",
                          "/dev/ttyS0",
                          "--drive=C:DIR",
                          "C:data/drive_c",
                          "--display=auto|window|terminal|terminal:MODE|none",
                          "--speaker-log=FILE",
                          "--keys=FILE",
                          "--screenshot=FILE.png",
                          "--trace=FILE",
                          "--sim-root=DIR",
                          "data/handheld",
                          "--fast",
                          "--help",
                          "--version",
                          "Keys: F1 help."})
        EXPECT_NE(help.find(s), std::string::npos) << s;
}

TEST(HostOptions, TheCompletionKnowsTheValues) {
    // Goes through the same call that serves --print-options, with the form given by name.
    const std::string table = host_print_options(info(), "completion");
    // After the option and its value name come the values themselves; "terminal:MODE" is spelled
    // out as one word for each mode.
    for (const char* line : {"--com1= DEV pty sim none\n",
                             "--display= auto|window|terminal|terminal:MODE|none auto window terminal none "
                             "terminal:quadrants terminal:halfblocks terminal:braille terminal:ascii terminal:text "
                             "terminal:text-small\n",
                             "--drive= C:DIR\n", "--sim-root= DIR\n", "--fast -\n", "-h -\n"})
        EXPECT_NE(table.find(line), std::string::npos) << line << table;
    // Without SDL2 these two lines are not asked for, as they belong to the window and its sound.
    if (window_built()) {
        for (const char* line : {"--theme= lcd|mono lcd mono\n", "--sound= on|off on off\n"})
            EXPECT_NE(table.find(line), std::string::npos) << line << table;
    }
    // A second call builds the text anew, so an order that changed between calls would show here.
    EXPECT_EQ(table, host_print_options(info(), "completion")) << "the same every time";
}

TEST(HostOptions, HelpFitsEightyColumns) {
    ProgramInfo i = info();
    // The three spaces after "[1]" come out as one when the usage line is wrapped, as a check
    // further down expects.
    i.usage = "[1]   (a long explanation of the one argument, long enough to need a second line)";
    // The 300 letters cannot be broken and must stand out, while the 30 after them fit on a line
    // of their own.
    i.extra.push_back(
        {"with-a-very-long-option-name", "VALUE", std::string(300, 'x') + " " + std::string(30, 'y'), "z"});
    // Two spaces, 40 letters, a space and 40 more make 83 characters, just too long for one line,
    // so the break has to fall between the words.
    i.help_epilogue = "Notes:\n  " + std::string(40, 'n') + " " + std::string(40, 'm') + "\n  short\n";
    const std::string help = host_help(i);
    std::size_t start = 0;
    // Walks the text from newline to newline; `start` is the first character of the line and `nl`
    // its end.
    for (std::size_t nl = help.find('\n'); nl != std::string::npos; start = nl + 1, nl = help.find('\n', start)) {
        const std::string line = help.substr(start, nl - start);
        // A word longer than a line is the only thing that may stand out.
        if (line.find("xxxxxxxxxx") == std::string::npos) {
            // 79 leaves the last of eighty columns free.
            EXPECT_LE(line.size(), 79u) << line;
        }
    }
    // Descriptions start at column 26. The default is added to the text before wrapping, so it
    // follows the last word on the continuation line.
    EXPECT_NE(help.find("\n" + std::string(26, ' ') + std::string(30, 'y') + "; default: z\n"), std::string::npos)
        << "continuation lines line up under the text";
    EXPECT_NE(help.find("Usage: prog [HOST OPTIONS] [1] (a long explanation"), std::string::npos);
    EXPECT_NE(help.find("\n  " + std::string(40, 'n') + "\n  " + std::string(40, 'm') + "\n  short\n"),
              std::string::npos)
        << "a long epilogue line breaks under its own indent";
}

TEST(HostOptions, AProgramWithoutADisplayNeitherListsNorTakesItsOptions) {
    ProgramInfo i = info();
    // Takes the display options out of the help but keeps them known to the parser, which can then
    // say why they are refused instead of calling them unknown.
    i.has_display = false;
    const std::string help = host_help(i);
    for (const char* gone : {"--display", "--screenshot", "--dump-text"}) {
        EXPECT_EQ(help.find(gone), std::string::npos) << gone;
        std::string error;
        // With a value and without one, the answer has to be the same: the missing display is
        // reported before a missing value is.
        for (const std::string& arg : {std::string(gone) + "=x", std::string(gone)}) {
            EXPECT_FALSE(parse({arg.c_str()}, error, i)) << gone;
            EXPECT_EQ(error, std::string(gone) + ": does not apply: prog has no display");
        }
    }
    // Scripted keys do not need a display, so --keys stays.
    EXPECT_NE(help.find("--keys=FILE"), std::string::npos);
}

}  // namespace
}  // namespace pc::host
