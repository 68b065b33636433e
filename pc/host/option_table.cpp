#include "pc/host/option_table.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "pc/host/exit_status.h"

namespace pc::host {
namespace {

constexpr std::size_t kHelpWidth = 79;  // fits an 80-column terminal
constexpr std::size_t kTextColumn = 26;

bool print_options_known(const std::string& format) { return format == "scdoc" || format == "completion"; }

// A usage error found while an option is taken: the whole line, without the program's name.
struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The table's entries and the ones every program has.
std::vector<OptionEntry> with_standard(const OptionTable& table) {
    std::vector<OptionEntry> all = table.entries;
    OptionEntry help{"help", "", "show this help and stop", "", 'h'};
    help.details = "Show the options, their defaults and the exit codes, and stop.";
    OptionEntry version{"version", "", "show the version and stop", "", 'V'};
    version.details = "Show the version and stop.";
    OptionEntry print{"print-options", "FORMAT", "the options as scdoc or for the completion", ""};
    print.hidden = true;
    print.choices = {"scdoc", "completion"};
    all.push_back(std::move(help));
    all.push_back(std::move(version));
    all.push_back(std::move(print));
    return all;
}

std::string long_form(const OptionEntry& e) { return "--" + e.name; }

std::string cli_names(const OptionEntry& e) {
    return (e.short_name ? std::string("-") + e.short_name + "," : std::string()) + long_form(e);
}

// What is wrong with `arg` before CLI11 sees it: a flag given a value ("--quiet=1", "-q=1"), or
// an option the program does not have; "" when nothing is.
std::string early_error(const OptionTable& table, const std::vector<OptionEntry>& entries, std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return "";
    const std::size_t eq = arg.find('=');
    if (arg[1] == '-') {
        const std::string name(arg.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2));
        if (const auto why = table.not_here.find(name); why != table.not_here.end())
            return "--" + name + ": does not apply: " + why->second;
        if (eq == std::string_view::npos) return "";
        for (const OptionEntry& e : entries)
            if (e.value_name.empty() && e.name == name) return long_form(e) + ": takes no value";
    } else if (eq == 2) {
        for (const OptionEntry& e : entries)
            if (e.value_name.empty() && e.short_name == arg[1]) return long_form(e) + ": takes no value";
    }
    return "";
}

void take(const OptionEntry& e, const std::string& value) {
    if (!e.take) return;
    if (std::string wrong = e.take(value); !wrong.empty()) throw OptionError(long_form(e) + ": " + wrong);
}

// What CLI11 left over: an option no entry has (in "-qx", the first letter none has), or an
// argument the program does not take.
std::string leftover_error(const std::vector<OptionEntry>& entries, const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '-') return "unexpected argument '" + arg + "'";
    if (arg[1] != '-') {
        for (char c : arg.substr(1)) {
            bool known = false;
            for (const OptionEntry& e : entries) known = known || e.short_name == c;
            if (!known) return std::string("unknown option -") + c;
        }
    }
    return "unknown option " + arg.substr(0, arg.find('='));
}

std::string capitalised(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// Plain text made safe for scdoc, where * and _ mark bold and underline.
std::string scdoc_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// "C:DIR" as _C:DIR_, "auto|window" as _auto_|_window_: each run of letters, digits, '.' and
// ':' underlined, the signs between them as they are.
std::string scdoc_value(std::string_view value) {
    std::string out;
    bool in_word = false;
    for (char c : value) {
        const bool word = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-';
        if (word != in_word) out += '_';
        in_word = word;
        out += c;
    }
    if (in_word) out += '_';
    return out;
}

std::string scdoc_heading(const OptionEntry& e) {
    std::string out = e.short_name ? std::string("*-") + e.short_name + "*, " : std::string();
    out += "*--" + e.name + "*";
    if (!e.value_name.empty()) out += "=" + scdoc_value(e.value_name);
    return out;
}

std::string scdoc_body(const OptionEntry& e) {
    if (!e.details.empty()) return e.details;
    std::string text = capitalised(scdoc_escaped(e.help)) + ".";
    if (!e.default_value.empty()) text += " Default: " + scdoc_escaped(e.default_value) + ".";
    return text;
}

}  // namespace

std::string wrap_text(const std::string& first, std::size_t indent, std::string_view text) {
    std::string out = first, line(indent > first.size() ? indent - first.size() : 0, ' ');
    std::size_t used = first.size() + line.size();
    bool empty = true;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        if (word.empty()) continue;
        if (!empty && used + 1 + word.size() > kHelpWidth) {
            out += line + "\n";
            line = std::string(indent, ' ');
            used = indent;
            empty = true;
        }
        if (!empty) {
            line += ' ';
            ++used;
        }
        line += word;
        used += word.size();
        empty = false;
    }
    return out + line + "\n";
}

std::optional<ParsedCommandLine> parse_command_line(const OptionTable& table, int argc, const char* const* argv,
                                                    std::string& error) {
    std::vector<OptionEntry> entries = with_standard(table);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    for (const std::string& a : args) {
        if (a == "--") break;
        if (std::string wrong = early_error(table, entries, a); !wrong.empty()) {
            error = std::move(wrong);
            return std::nullopt;
        }
    }

    ParsedCommandLine parsed;
    CLI::App app(table.summary, table.program);
    app.set_help_flag();
    for (const OptionEntry& e : entries) {
        const OptionEntry* entry = &e;
        if (e.name == "help") {
            app.add_flag_callback(cli_names(e), [&parsed] { parsed.help = true; })->disable_flag_override();
        } else if (e.name == "version") {
            app.add_flag_callback(cli_names(e), [&parsed] { parsed.version = true; })->disable_flag_override();
        } else if (e.value_name.empty()) {
            app.add_flag_callback(cli_names(e), [entry] { take(*entry, ""); })
                ->disable_flag_override()
                ->trigger_on_parse();
        } else {
            // A value of its own (not an option that follows), every time the option is given.
            const bool print = e.name == "print-options";
            app.add_option(
                   cli_names(e),
                   [entry, print, &parsed](const CLI::results_t& values) {
                const std::string value = values.empty() ? std::string() : values.front();
                if (value.empty())
                    throw OptionError(long_form(*entry) + ": needs a value (" + long_form(*entry) + "=" +
                                      entry->value_name + ")");
                if (!print) {
                    take(*entry, value);
                } else if (print_options_known(value)) {
                    parsed.print_options = value;
                } else {
                    throw OptionError("--print-options: bad value '" + value + "' (expected scdoc or completion)");
                }
                return true;
                   })
                ->expected(0, 1)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->trigger_on_parse();
        }
    }
    std::vector<std::string> arguments;
    if (table.takes_arguments) app.add_option("ARGUMENTS", arguments);

    try {
        std::reverse(args.begin(), args.end());  // CLI11 takes them from the back
        app.parse(args);
    } catch (const OptionError& e) {
        error = e.what();
        return std::nullopt;
    } catch (const CLI::ExtrasError&) {
        const std::vector<std::string> rest = app.remaining();
        error = rest.empty() ? "unexpected argument" : leftover_error(entries, rest.front());
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return std::nullopt;
    }
    parsed.arguments = std::move(arguments);
    return parsed;
}

std::string options_usage_line(const OptionTable& table) {
    const std::string head = "Usage: " + table.program + " ";
    return wrap_text(head, head.size(), table.usage);
}

std::string options_help(const OptionTable& table) {
    std::string out = options_usage_line(table);
    if (!table.summary.empty()) out += wrap_text("", 0, table.summary);
    out += "\n" + table.heading + "\n";
    for (const OptionEntry& e : with_standard(table)) {
        if (e.hidden) continue;
        std::string head = e.short_name ? std::string("  -") + e.short_name + ", " : std::string(6, ' ');
        head += long_form(e) + (e.value_name.empty() ? "" : "=" + e.value_name);
        std::string text = e.help;
        if (!e.default_value.empty()) text += "; default: " + e.default_value;
        if (head.size() >= kTextColumn) {
            out += head + "\n";
            head.clear();
        }
        out += wrap_text(head, kTextColumn, text);
    }
    if (!table.epilogue.empty()) {
        // Laid out by the program; a line too long for the width is broken under its indent.
        out += "\n";
        std::string_view rest = table.epilogue;
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            const std::string_view line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
            if (line.size() <= kHelpWidth) {
                out += std::string(line) + "\n";
                continue;
            }
            const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
            out += wrap_text(std::string(indent, ' '), indent, line.substr(indent));
        }
    }
    return out;
}

std::string options_scdoc(const OptionTable& table) {
    const std::vector<OptionEntry> entries = with_standard(table);
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const OptionEntry& e = entries[i];
        if (e.hidden) continue;
        std::string heading = scdoc_heading(e);
        while (!e.details.empty() && i + 1 < entries.size() && !entries[i + 1].hidden &&
               entries[i + 1].details == e.details)
            heading += ", " + scdoc_heading(entries[++i]);
        out += heading + "\n";
        // Each paragraph indented under the heading.
        const std::string text = scdoc_body(e);
        std::string_view body = text;
        for (bool first = true; !body.empty(); first = false) {
            const std::size_t end = body.find("\n\n");
            if (!first) out += "\n";
            out += "\t" + std::string(body.substr(0, end)) + "\n";
            body = end == std::string_view::npos ? std::string_view{} : body.substr(end + 2);
        }
        out += "\n";
    }
    return out;
}

std::string options_completion(const OptionTable& table) {
    std::string out;
    for (const OptionEntry& e : with_standard(table)) {
        if (e.hidden) continue;
        std::string rest = " " + (e.value_name.empty() ? std::string("-") : e.value_name);
        for (const std::string& c : e.choices) rest += " " + c;
        out += long_form(e) + (e.value_name.empty() ? "" : "=") + rest + "\n";
        if (e.short_name) out += std::string("-") + e.short_name + rest + "\n";
    }
    return out;
}

std::optional<std::string> print_options(const OptionTable& table, const std::string& format) {
    if (format == "scdoc") return options_scdoc(table);
    if (format == "completion") return options_completion(table);
    return std::nullopt;
}

int usage_error(const OptionTable& table, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", table.program.c_str(), message.c_str());
    return kExitUsage;
}

std::optional<int> run_command_line(const OptionTable& table, int argc, const char* const* argv,
                                    std::vector<std::string>* arguments) {
    std::string error;
    std::optional<ParsedCommandLine> parsed = parse_command_line(table, argc, argv, error);
    if (!parsed) return usage_error(table, error);
    if (parsed->help) {
        std::fputs(options_help(table).c_str(), stdout);
        return 0;
    }
    if (parsed->version) {
        std::printf("%s %s\n", table.program.c_str(), table.version.c_str());
        return 0;
    }
    if (!parsed->print_options.empty()) {
        std::fputs(print_options(table, parsed->print_options).value_or("").c_str(), stdout);
        return 0;
    }
    if (arguments) *arguments = std::move(parsed->arguments);
    return std::nullopt;
}

}  // namespace pc::host
