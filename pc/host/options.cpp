/*
 * Turns the command line into HostOptions and writes the help text, both steered by the same
 * ProgramInfo. Parsing starts from the program's defaults and goes left to right, so a repeated
 * option replaces its earlier value, and the first bad one ends the parse with a message. Whatever
 * does not begin with -- is kept in order for the program. The help is built line by line in two
 * columns and leaves out options that the program or the build has no use for.
 */
#include "pc/host/options.h"
#include "pc/dos_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "pc/host/cell_art.h"
#include "pc/host/exit_status.h"
#include "pc/host/window.h"

namespace pc::host {
namespace {

// Splits "--name=value" / "--name".
struct Arg {
    std::string_view name;
    // Unset for "--name" but empty for "--name=". need_value refuses both, while no_value refuses
    // the second.
    std::optional<std::string_view> value;
};
// The caller must have checked for the leading "--". Only the first '=' divides, so "--keys=a=b"
// gives the name "keys" and the value "a=b". Both views point into argv; nothing is copied.
Arg split(std::string_view a) {
    a.remove_prefix(2);
    std::size_t eq = a.find('=');
    if (eq == std::string_view::npos) return {a, std::nullopt};
    return {a.substr(0, eq), a.substr(eq + 1)};
}

// The pointer leads into info.extra, so it is good only as long as that vector is unchanged.
const ExtraOption* find_extra(const ProgramInfo& info, std::string_view name) {
    for (const ExtraOption& e : info.extra)
        if (e.name == name) return &e;
    return nullptr;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

constexpr std::size_t kHelpWidth = 79;   // fits an 80-column terminal
constexpr std::size_t kTextColumn = 24;

// `text` broken at blanks into lines of at most kHelpWidth, the first after `first` (which
// must be shorter than `indent`), the rest after `indent` blanks.
std::string wrap(const std::string& first, std::size_t indent, std::string_view text) {
    // `first` goes straight to the output and `line` starts with the blanks that fill up to
    // `indent`. When the two are equally long, as in usage_line, there is no filling.
    std::string out = first, line(indent > first.size() ? indent - first.size() : 0, ' ');
    std::size_t used = first.size() + line.size();
    bool empty = true;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        // Runs of blanks yield empty words, so they shrink to one blank in the output.
        if (word.empty()) continue;
        // The 1 is the blank before the word: at 70 used columns a word of 8 letters still fits
        // (79), one of 9 starts a new line. A line without words is never broken, so a word wider
        // than the space stands alone and runs over.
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

void add_line(std::string& out, const std::string& left, const std::string& text) {
    std::string head = "  " + left;
    // A head of 24 or more would leave no gap before the text, so it gets a line of its own.
    // "--screenshot=FILE.png" makes a head of 23 and stays beside its text; the long --display
    // form does not.
    if (head.size() >= kTextColumn) {
        out += head + "\n";
        // An empty head makes wrap fill all 24 columns, which keeps the text in its column.
        head.clear();
    }
    out += wrap(head, kTextColumn, text);
}

}  // namespace

std::optional<HostOptions> parse_host_options(int argc, const char* const* argv, const ProgramInfo& info,
                                              std::string& error) {
    // default_com is not copied in, so an empty `com` entry after parsing means that no --comN was
    // given.
    HostOptions o;
    o.display = info.default_display;
    o.drives = info.default_drives;
    // An option without a default gets no entry, so a flag that was not given is a missing key.
    for (const ExtraOption& e : info.extra)
        if (!e.default_value.empty()) o.extra[e.name] = e.default_value;
    bool only_args = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i] ? argv[i] : "";
        // Host options may also follow program arguments, since each argument is judged by itself
        // until a bare "--". That one is dropped; a second one goes to the program.
        if (only_args || a.size() < 2 || a.substr(0, 2) != "--") {
            o.dos_args.emplace_back(a);
            continue;
        }
        if (a == "--") {
            only_args = true;   // everything after is the program's own
            continue;
        }
        Arg arg = split(a);
        // On false, `error` is already set and the caller only has to return. The branches below
        // read *arg.value only after this has returned true.
        auto need_value = [&](const char* value_name) -> bool {
            if (arg.value && !arg.value->empty()) return true;
            error = "option --" + std::string(arg.name) + " needs a value: --" + std::string(arg.name) + "=" + value_name;
            return false;
        };
        auto no_value = [&]() -> bool {
            if (!arg.value) return true;
            error = "option --" + std::string(arg.name) + " takes no value";
            return false;
        };
        // '1' to '4' become indexes 0 to 3. Another digit, as in --com5, fails this test and falls
        // through to the extra options. The device name is stored unchecked.
        if (arg.name.size() == 4 && arg.name.substr(0, 3) == "com" && arg.name[3] >= '1' && arg.name[3] <= '4') {
            if (!need_value("DEV")) return std::nullopt;
            o.com[static_cast<std::size_t>(arg.name[3] - '1')] = std::string(*arg.value);
        } else if (arg.name == "drive") {
            if (!need_value("C:DIR")) return std::nullopt;
            std::string_view v = *arg.value;
            if (info.native_dos) {
                error = "option --drive does not apply: " + info.name + " uses the host's own folders";
                return std::nullopt;
            }
            // At least one character must follow the colon, so "C:" alone is refused. The cast is
            // needed because isalpha is undefined for negative char values.
            if (v.size() < 3 || !std::isalpha(static_cast<unsigned char>(v[0])) || v[1] != ':') {
                error = "bad value for --drive: " + quoted(v) + " (expected LETTER:FOLDER, e.g. C:data/drive_c)";
                return std::nullopt;
            }
            // Replaces the default folder of this letter only; the other default drives stay.
            o.drives[pc::ascii_upper(v[0])] = std::string(v.substr(2));
        } else if (!info.has_display && (arg.name == "display" || arg.name == "screenshot" || arg.name == "dump-text" ||
                                         arg.name == "scale" || arg.name == "theme")) {
            error = "option --" + std::string(arg.name) + " does not apply: " + info.name + " has no display";
            return std::nullopt;
        } else if (arg.name == "display") {
            if (!need_value("auto|window|terminal|none")) return std::nullopt;
            const std::string_view v = *arg.value;
            const std::size_t colon = v.find(':');
            const std::string_view kind = v.substr(0, colon);
            const std::string_view mode = colon == std::string_view::npos ? std::string_view{} : v.substr(colon + 1);
            // Only "terminal" may carry a colon, so "window:x" is refused, as is a mode that
            // mode_from_name does not know.
            if ((kind != "auto" && kind != "window" && kind != "terminal" && kind != "none") ||
                (colon != std::string_view::npos && (kind != "terminal" || !mode_from_name(mode)))) {
                error = "bad value for --display: " + quoted(v) +
                        " (expected auto, window, terminal, terminal:MODE with MODE one of " + mode_names() + ", or none)";
                return std::nullopt;
            }
            // Only an explicit request for the window fails here; "auto" is accepted in every
            // build.
            if (kind == "window" && !window_built()) {
                error = "--display=window: this build of " + info.name + " has no window (built without SDL2)";
                return std::nullopt;
            }
            // Both fields are set together, so a later --display=none also clears the mode of an
            // earlier --display=terminal:MODE.
            o.display = std::string(kind);
            o.display_mode = std::string(mode);
        } else if (arg.name == "scale") {
            if (!need_value("N")) return std::nullopt;
            std::string_view v = *arg.value;
            int n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // from_chars stops at the first character that is no digit, so "4x" yields 4 with
            // `end` short of the value's end and is refused. A number too large for int is caught
            // by `ec`, and 0 and 17 by the range.
            if (ec != std::errc{} || end != v.data() + v.size() || n < 1 || n > kMaxWindowScale) {
                error = "bad value for --scale: " + quoted(v) + " (expected a whole number from 1 to " +
                        std::to_string(kMaxWindowScale) + ")";
                return std::nullopt;
            }
            o.scale = n;
        } else if (arg.name == "theme") {
            if (!need_value("lcd|mono")) return std::nullopt;
            if (*arg.value != "lcd" && *arg.value != "mono") {
                error = "bad value for --theme: " + quoted(*arg.value) + " (expected lcd or mono)";
                return std::nullopt;
            }
            o.theme = std::string(*arg.value);
        } else if (arg.name == "sound") {
            if (!need_value("on|off")) return std::nullopt;
            if (*arg.value != "on" && *arg.value != "off") {
                error = "bad value for --sound: " + quoted(*arg.value) + " (expected on or off)";
                return std::nullopt;
            }
            o.sound = *arg.value == "on";
        } else if (arg.name == "speaker-log") {
            if (!need_value("FILE")) return std::nullopt;
            o.speaker_log = std::string(*arg.value);
        } else if (arg.name == "keys") {
            if (!need_value("FILE")) return std::nullopt;
            o.keys_file = std::string(*arg.value);
        } else if (arg.name == "screenshot") {
            if (!need_value("FILE.png")) return std::nullopt;
            o.screenshot = std::string(*arg.value);
        } else if (arg.name == "dump-text") {
            if (!need_value("FILE")) return std::nullopt;
            o.dump_text = std::string(*arg.value);
        } else if (arg.name == "trace") {
            if (!need_value("FILE")) return std::nullopt;
            o.trace = std::string(*arg.value);
        } else if (arg.name == "help") {
            if (!no_value()) return std::nullopt;
            // Only recorded, as are --version and --list-ports. Parsing goes on, so a bad option
            // further along still makes the call fail.
            o.help = true;
        } else if (arg.name == "version") {
            if (!no_value()) return std::nullopt;
            o.version = true;
        } else if (arg.name == "list-ports") {
            if (!no_value()) return std::nullopt;
            // Tried after the built-in names, so an extra option cannot take over one of those.
            o.list_ports = true;
        } else if (const ExtraOption* e = find_extra(info, arg.name)) {
            if (e->value_name.empty()) {
                if (!no_value()) return std::nullopt;
                o.extra[e->name] = "1";
            } else {
                if (!need_value(e->value_name.c_str())) return std::nullopt;
                o.extra[e->name] = std::string(*arg.value);
            }
        } else {
            // Names the option without its value: "--foo=bar" is reported as "--foo".
            error = "unknown option " + std::string(a.substr(0, a.find('=')));
            return std::nullopt;
        }
    }
    return o;
}

std::string usage_line(const ProgramInfo& info) {
    const std::string head = "Usage: " + info.name + " ";
    // Continuation lines begin under the first word after the name: "Usage: quendal " is 15 long,
    // so they are indented by 15.
    return wrap(head, head.size(), "[HOST OPTIONS]" + (info.usage.empty() ? "" : " " + info.usage));
}

// Nothing ties these texts to the parser's branches, so an option added or changed there needs its
// line here too.
std::string host_help(const ProgramInfo& info) {
    std::string out = usage_line(info);
    if (!info.summary.empty()) out += wrap("", 0, info.summary);
    out += "\nHost options (they begin with --; everything else goes to the program):\n";
    for (int i = 0; i < 4; ++i) {
        std::string n = std::to_string(i + 1);
        std::string text = "COM" + n + "'s serial line: a device (/dev/ttyUSB0, ...), 'pty' (create one, print its "
                           "name), 'sim' (the built-in peer) or 'none'";
        const std::string& def = info.default_com[static_cast<std::size_t>(i)];
        text += def.empty() ? "; default: not connected" : "; default: " + def + " (opened when first used)";
        add_line(out, "--com" + n + "=DEV", text);
    }
    if (!info.native_dos) {
        std::string text = "host folder for a DOS drive (repeatable)";
        // Starting from a std::string appends `letter` as a character; adding a char to a bare
        // literal would move the pointer instead.
        for (const auto& [letter, dir] : info.default_drives) text += std::string("; default ") + letter + ":" + dir;
        add_line(out, "--drive=C:DIR", text);
    }
    if (info.has_display) {
        std::string text = "where the display is shown: a desktop window, this terminal (in the largest "
                           "presentation that fits, or in MODE: " + mode_names() + "), nowhere, or auto (the "
                           "window when a display server is there and stdout is not a terminal, else the "
                           "terminal); default: " + info.default_display;
        if (!window_built()) text += " (this build has no window: built without SDL2)";
        add_line(out, "--display=auto|window|terminal|terminal:MODE|none", text);
    }
    if (info.has_display && window_built()) {
        // The upper limit comes from the constant, but the defaults 4 and lcd are written out and
        // must be kept equal to the initial values in HostOptions.
        add_line(out, "--scale=N", "window: display pixels drawn N x N (1 to " + std::to_string(kMaxWindowScale) +
                                       "); default: 4");
        add_line(out, "--theme=lcd|mono", "window: colours of a reflective LCD, or black on white; default: lcd");
    }
    // Depends on the build alone, so a program without a display lists it too. The parser accepts
    // --sound in either case.
    if (window_built())
        add_line(out, "--sound=on|off", "play the speaker through the host's audio; default: on in the window, "
                                        "off elsewhere (the terminal rings its bell when a tone starts)");
    add_line(out, "--speaker-log=FILE", "log every tone: start (s), frequency (Hz), duration (ms), one a line");
    add_line(out, "--keys=FILE", "take the keys from a key script: one key (Enter, Esc, F1, Up, a, ...) or command "
                                 "(type TEXT, wait 2s, idle, snap NAME) a line");
    if (info.has_display) {
        add_line(out, "--screenshot=FILE.png", "at the end, save the last screen that waited for a key");
        add_line(out, "--dump-text=FILE", "at the end, write that screen as text (30 x 8 characters)");
    }
    add_line(out, "--trace=FILE", "log every byte on the serial lines, both directions, time-stamped (DROP: bytes a flooded port threw away)");
    for (const ExtraOption& e : info.extra) {
        std::string left = "--" + e.name + (e.value_name.empty() ? "" : "=" + e.value_name);
        std::string text = e.help;
        if (!e.default_value.empty()) text += "; default: " + e.default_value;
        add_line(out, left, text);
    }
    add_line(out, "--list-ports", "list this host's serial ports: driver, USB id, whether they can be opened or are in use");
    add_line(out, "--help", "show this help");
    add_line(out, "--version", "show the version");
    if (!info.help_epilogue.empty()) {
        // Laid out by the program; a line too long for the width is broken under its indent.
        out += "\n";
        std::string_view rest = info.help_epilogue;
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            const std::string_view line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
            // Short lines, blank ones included, are copied as they are, which keeps the program's
            // own columns. Only longer ones go through wrap, where inner runs of blanks shrink to
            // one.
            if (line.size() <= kHelpWidth) {
                out += std::string(line) + "\n";
                continue;
            }
            // A long line of nothing but blanks gives npos; the min turns that into the line's
            // size, so the substr below gets a valid start.
            const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
            out += wrap(std::string(indent, ' '), indent, line.substr(indent));
        }
    }
    out += std::string("\n") + kHostExitCodesHelp;
    return out;
}

}  // namespace pc::host
