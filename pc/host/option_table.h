// A program's command-line options as one table: the parser (both "--name=VALUE" and
// "--name VALUE", short letters, "--" to end the options), --help, the man page's options
// section and the shell completion are all made from it, so none of them can drift.
//
// Every table ends with -h/--help and -V/--version; an argument that does not begin with "-"
// is one of the program's own, kept in order.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc::host {

struct OptionEntry {
    // The fields every entry gives; the rest are set by name where they apply.
    OptionEntry(std::string name_, std::string value_name_, std::string help_, std::string default_value_ = "",
                char short_name_ = 0)
        : name(std::move(name_)), value_name(std::move(value_name_)), help(std::move(help_)),
          default_value(std::move(default_value_)), short_name(short_name_) {}

    std::string name;                  // without "--", e.g. "sim-root"
    std::string value_name;            // e.g. "DIR"; empty for a flag
    std::string help;                  // for --help, wrapped to the width
    std::string default_value;         // shown after the help ("; default: ..."); "" for none
    char short_name = 0;               // e.g. 'q' for -q; 0 for none
    std::vector<std::string> choices;  // values the completion offers
    // The man page's text for the option (scdoc; "\n\n" between paragraphs); "" gives the
    // help and default as sentences. Consecutive entries with the same text share one heading.
    std::string details;
    bool hidden = false;  // taken, but listed nowhere
    // Takes the option's value ("" for a flag): "" when taken, else what is wrong with it,
    // e.g. "bad value 'x' (expected on or off)"; it is shown after the option's name.
    std::function<std::string(const std::string& value)> take;
};

struct OptionTable {
    std::string program;  // "olnk-emu"
    std::string version;
    std::string usage;    // what follows the name on the usage line
    std::string summary;  // under the usage line
    std::string heading = "Options:";
    std::vector<OptionEntry> entries;
    std::string epilogue;          // after the options, laid out by the program
    bool takes_arguments = false;  // else an argument of its own is a usage error
    // Options this program does not have that others do, by name: why ("ostrxfr has no display").
    std::map<std::string, std::string> not_here;
};

struct ParsedCommandLine {
    bool help = false;
    bool version = false;
    std::string print_options;  // --print-options=FORMAT, for the build and the completion
    std::vector<std::string> arguments;
};

// Parses argv against the table, calling each entry's `take` in command-line order. A usage
// error: nothing, and `error` is one line naming the option (without the program's name).
std::optional<ParsedCommandLine> parse_command_line(const OptionTable& table, int argc, const char* const* argv,
                                                    std::string& error);

// The whole of --help: usage line, summary, options with their defaults, epilogue; 79 columns.
std::string options_help(const OptionTable& table);
// "Usage: NAME USAGE", wrapped.
std::string options_usage_line(const OptionTable& table);
// The options as scdoc definitions, for the man page's options section.
std::string options_scdoc(const OptionTable& table);
// One line an option for the completion: "--name=" or "--name" (then "-x" for a short letter),
// a blank, the value name ("-" for a flag), and the choices, blank-separated.
std::string options_completion(const OptionTable& table);
// What --print-options=FORMAT prints ("scdoc" or "completion"); nothing for another format.
std::optional<std::string> print_options(const OptionTable& table, const std::string& format);

// For a main: parses, and for --help, --version, --print-options or a usage error (one line on
// stderr) writes what it must and gives the exit status; nothing when the program goes on.
std::optional<int> run_command_line(const OptionTable& table, int argc, const char* const* argv,
                                    std::vector<std::string>* arguments = nullptr);
// Writes "NAME: MESSAGE" on stderr and gives kExitUsage.
int usage_error(const OptionTable& table, const std::string& message);

// `text` broken at blanks into lines of at most 79 columns, the first after `first` (shorter
// than `indent`), the rest after `indent` blanks.
std::string wrap_text(const std::string& first, std::size_t indent, std::string_view text);

}  // namespace pc::host
