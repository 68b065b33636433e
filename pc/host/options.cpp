/*
 * Builds the command-line table of a host program from its ProgramInfo, and parses argv through
 * that table into a HostOptions. The add_ functions append entries in listing order; an entry's
 * `take` checks or stores its value by writing straight into the HostOptions the table was built
 * for. Parsing, the usage line, --help and the printed option lists go through the same
 * host_option_table, so a change to an entry reaches them together. The closures hold references,
 * so the HostOptions and ProgramInfo must outlive a table that is used for parsing.
 */
#include "pc/host/options.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "pc/dos_names.h"
#include "pc/host/cell_art.h"
#include "pc/host/exit_status.h"
#include "pc/host/window.h"

namespace pc::host {
namespace {

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// The text a `take` returns to refuse a value. `expected` goes inside the parentheses, so it must
// read as a noun phrase ("on or off"), without a full stop.
std::string bad_value(std::string_view value, const std::string& expected) {
    return "bad value " + quoted(value) + " (expected " + expected + ")";
}

// "Default: COM2 is /dev/ttyS1, opened when first used; the others are not connected."
std::string com_defaults(const ProgramInfo& info) {
    // Ports with a default are spelled out and the others only counted: with a device for COM2
    // alone, `wired` holds one item and `unwired` is 3, which selects the "the others" ending.
    // With all four wired the sentence ends after "first used". The underscores are scdoc
    // underlining, so this text suits the man page and not --help.
    std::string wired;
    int unwired = 0;
    for (std::size_t i = 0; i < info.default_com.size(); ++i) {
        if (info.default_com[i].empty()) {
            ++unwired;
            continue;
        }
        wired += std::string(wired.empty() ? "" : ", ") + "COM" + std::to_string(i + 1) + " is _" +
                 info.default_com[i] + "_";
    }
    if (wired.empty()) return "Default: not connected.";
    return "Default: " + wired + ", opened when first used" + (unwired ? "; the others are not connected." : ".");
}

// The option's man-page prose: the program's own (ProgramInfo::man_details) or the common text.
std::string details(const ProgramInfo& info, const std::string& name, std::string common) {
    // The program's own text replaces the common text whole; the two are never joined. The key is
    // normally the option's name, but the four COM options share the single key "com".
    const auto own = info.man_details.find(name);
    return own != info.man_details.end() ? own->second : std::move(common);
}

// --com1 ... --com4.
void add_com_options(std::vector<OptionEntry>& v, const ProgramInfo& info, HostOptions& o) {
    // Built once, outside the loop: the four entries must carry identical text to come under one
    // heading in the man page. That is why the defaults of all ports are described here together,
    // while the help text below names each port's own.
    const std::string com_details = details(
        info, "com",
        "What COM1 ... COM4 (the UARTs at 3F8/IRQ 4, 2F8/IRQ 3, 3E8/IRQ 4, 2E8/IRQ 3) are wired to: a serial device "
        "(_/dev/ttyUSB0_, _/dev/serial/by-id/..._), *pty* (create a pty and print its name for another program to "
        "open), *sim* (" +
            info.sim_peer + ")" + (info.replay_peer.empty() ? "" : ", *replay:*_FILE_ (" + info.replay_peer + ")") +
            " or *none*. A device is locked with *flock*(2) while in use and its "
            "settings are put back on exit; a port held by another program is refused with that program's PID, and a "
            "device this user may not open with the group to join, or that only root may open it. " +
            com_defaults(info));
    // Both default_com and HostOptions::com are indexed from 0 while the option names count from
    // 1: --com2 writes com[1]. Both need at least four elements.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        std::string text = "COM" + n +
                           "'s serial line: a device (/dev/ttyUSB0, ...), 'pty' (create one, print its "
                           "name), 'sim' (the built-in peer)" +
                           std::string(info.replay_peer.empty() ? "" : ", 'replay:FILE' (a recording played back)") +
                           " or 'none'";
        const std::string& def = info.default_com[i];
        // The default is written into the help itself and the entry's default value left empty,
        // because it needs wording of its own ("not connected", "opened when first used"); setting
        // both would show a default twice.
        text += def.empty() ? "; default: not connected" : "; default: " + def + " (opened when first used)";
        OptionEntry e{"com" + n, "DEV", text, ""};
        e.choices = {"pty", "sim", "none"};
        e.details = com_details;
        // `i` is captured by value, since the closure runs long after the loop has ended. The
        // value is stored as given and not checked at this point, so a wrong device name is no
        // usage error here; a repeated option overwrites the earlier value.
        e.take = [&o, i](const std::string& value) {
            o.com[i] = value;
            return std::string();
        };
        v.push_back(std::move(e));
    }
}

// --drive, or its refusal where the program uses the host's own folders.
void add_drive_option(OptionTable& t, const ProgramInfo& info, HostOptions& o) {
    std::vector<OptionEntry>& v = t.entries;
    if (info.native_dos) {
        // Naming the option here, instead of just leaving it out, records the reason with it, so
        // the refusal can say why this program lacks it.
        t.not_here["drive"] = info.name + " uses the host's own folders";
    } else {
        std::string text = "host folder for a DOS drive (repeatable)";
        // One clause for each default drive: C with the folder data/drive_c adds "; default
        // C:data/drive_c".
        for (const auto& [letter, dir] : info.default_drives) text += std::string("; default ") + letter + ":" + dir;
        OptionEntry e{"drive", "C:DIR", text, ""};
        e.details = details(info, "drive", "The host folder that is a DOS drive (repeatable).");
        e.take = [&o](const std::string& value) -> std::string {
            // The size test comes first because it guards the reads of value[0] and value[1]; it
            // also refuses "C:" with no folder. The cast is needed since isalpha is undefined for
            // a negative char, which a byte of UTF-8 text can be.
            if (value.size() < 3 || !std::isalpha(static_cast<unsigned char>(value[0])) || value[1] != ':')
                return bad_value(value, "LETTER:FOLDER, e.g. C:data/drive_c");
            // "c:data/drive_c" stores "data/drive_c" under C, so both cases of a letter name the
            // same drive. The map already holds the program's defaults when parsing starts: a
            // given letter replaces its own default and leaves the other drives alone.
            o.drives[pc::ascii_upper(value[0])] = value.substr(2);
            return "";
        };
        v.push_back(std::move(e));
    }
}

// --display, --scale and --theme, or their refusal for a program without a display.
void add_display_options(OptionTable& t, const ProgramInfo& info, HostOptions& o) {
    std::vector<OptionEntry>& v = t.entries;
    if (!info.has_display) {
        // The last two belong to add_file_options, which leaves them out under the same
        // has_display test. An option added there for displays only needs its name in this list
        // too.
        for (const char* name : {"display", "scale", "theme", "screenshot", "dump-text"})
            t.not_here[name] = info.name + " has no display";
    } else {
        std::string text =
            "where the display is shown: a desktop window, this terminal (in the largest "
            "presentation that fits, or in MODE: " +
            mode_names() +
            "), nowhere, or auto (a "
            "window on a desktop whose display server answers, else this terminal); default: " +
            info.default_display;
        if (!window_built()) text += " (this build has no window: built without SDL2)";
        OptionEntry display{"display", "auto|window|terminal|terminal:MODE|none", text, ""};
        display.choices = {"auto", "window", "terminal", "none"};
        // A named local, because the views in the loop point into its characters.
        const std::string modes = mode_names();
        // Splits the '|'-separated mode names into one completion choice each: "text|ascii" gives
        // "terminal:text", then "terminal:ascii". At the last name `bar` is npos, so substr takes
        // all that remains and the view is emptied, which ends the loop.
        for (std::string_view mode = modes; !mode.empty();) {
            const std::size_t bar = mode.find('|');
            display.choices.push_back("terminal:" + std::string(mode.substr(0, bar)));
            mode = bar == std::string_view::npos ? std::string_view{} : mode.substr(bar + 1);
        }
        display.details =
            "Where the display is drawn: _window_, a desktop window; _terminal_, this terminal; _none_, nowhere. "
            "_auto_ takes the window when a display server answers (one named by *DISPLAY* or *WAYLAND\\_DISPLAY* "
            "that accepts the connection), else the terminal: over ssh without forwarding, with no *DISPLAY*, or when "
            "the server named does not answer (quietly). _terminal_ with standard output not a terminal (a file, a "
            "pipe) ends at once with status 69 and one line. A build without SDL2 has no window. Default: " +
            info.default_display +
            ". Closing the window is quitting, as power-off is (status 0); Ctrl-C in it "
            "interrupts the program (status 130).\n\n"
            "In the terminal the largest presentation that fits with a row to spare for the status line is "
            "chosen, again at every resize: *quadrants* (120 x 32 cells), *braille* (120 x 16), *halfblocks* "
            "(240 x 32, the Linux console), *ascii* (120 x 32, without UTF-8), then *text* (60 x 16) and "
            "*text-small* (60 x 8), which show every character the program drew, at whatever pixel it put it, as "
            "that character in the nearest cell (highlighted ones in reverse video), box frames and title rules in "
            "line-drawing characters (ASCII without UTF-8), and only what is no character (pictograms, bars, the "
            "logo) as a braille, half-block or ASCII picture. An 80 x 24 terminal gets *text*. *terminal:*_MODE_ "
            "forces one. A terminal smaller than 60 x 9 gets one line "
            "saying so. What the program prints on its console is shown in a line under the display.";
        display.take = [&o, &info](const std::string& v) -> std::string {
            // Without a colon, substr(0, npos) gives the whole value as the kind and the mode
            // stays empty. "terminal:text" splits into "terminal" and "text".
            const std::size_t colon = v.find(':');
            const std::string_view kind = std::string_view(v).substr(0, colon);
            const std::string_view mode =
                colon == std::string::npos ? std::string_view{} : std::string_view(v).substr(colon + 1);
            // A colon is accepted only after "terminal" and only before a known mode, so
            // "window:text" is refused although both halves are words the option knows.
            if ((kind != "auto" && kind != "window" && kind != "terminal" && kind != "none") ||
                (colon != std::string::npos && (kind != "terminal" || !mode_from_name(mode))))
                return bad_value(
                    v, "auto, window, terminal, terminal:MODE with MODE one of " + mode_names() + ", or none");
            // The value is well formed but this build cannot honour it, so it gets a message of
            // its own instead of "bad value", and is refused while parsing and not when the
            // display opens.
            if (kind == "window" && !window_built())
                return "this build of " + info.name + " has no window (built without SDL2)";
            // Both fields are set every time, so the last --display wins completely:
            // "terminal:text" followed by "none" leaves no mode behind.
            o.display = std::string(kind);
            o.display_mode = std::string(mode);
            return "";
        };
        v.push_back(std::move(display));

        // The "4" is only the default shown to the user. parse_host_options does not seed the
        // scale, so this must agree with the value a fresh HostOptions starts with; the same goes
        // for the theme's "lcd" below.
        OptionEntry scale{"scale", "N",
                          "window: display pixels drawn N x N (1 to " + std::to_string(kMaxWindowScale) + ")", "4"};
        // Suggestions for the completion only; the range check in `take` decides what is accepted.
        scale.choices = {"1", "2", "3", "4", "5", "6", "8"};
        scale.details = "Window: each display pixel drawn N x N, 1 to " + std::to_string(kMaxWindowScale) +
                        ". A resized window keeps the aspect, at the largest whole scale that fits. Default: 4.";
        // Hidden and not left out: a command line that gives --scale still parses in a build
        // without a window, while the listings do not mention it.
        scale.hidden = !window_built();
        scale.take = [&o](const std::string& v) -> std::string {
            int n = 0;
            // from_chars stops at the first character that is no digit, so the comparison with the
            // end is what refuses "4x". `ec` catches an empty value and a number too large for
            // int, and the range test 0 and negatives. A leading blank or "+" is refused as well.
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc{} || end != v.data() + v.size() || n < 1 || n > kMaxWindowScale)
                return bad_value(v, "a whole number from 1 to " + std::to_string(kMaxWindowScale));
            o.scale = n;
            return "";
        };
        v.push_back(std::move(scale));

        OptionEntry theme{"theme", "lcd|mono", "window: colours of a reflective LCD, or black on white", "lcd"};
        theme.choices = {"lcd", "mono"};
        theme.details = "Window: the colours of a reflective LCD, or black on white. Default: lcd.";
        theme.hidden = !window_built();
        theme.take = [&o](const std::string& v) -> std::string {
            // Compared exactly, so "LCD" is refused.
            if (v != "lcd" && v != "mono") return bad_value(v, "lcd or mono");
            o.theme = v;
            return "";
        };
        v.push_back(std::move(theme));
    }
}

// --sound.
void add_sound_option(std::vector<OptionEntry>& v, const ProgramInfo& info, HostOptions& o) {
    // No default value is given to the entry: the default depends on where the display ends up, so
    // the help explains it in words.
    OptionEntry sound{"sound", "on|off",
                      "play the speaker through the host's audio; default: on in the window, "
                      "off elsewhere (the terminal rings its bell when a tone starts)",
                      ""};
    sound.choices = {"on", "off"};
    sound.details =
        info.has_display
            ? "Play the speaker as a square wave through the host's audio. Default: on in the window, off "
              "elsewhere, where the terminal rings its bell when a tone starts; _off_ silences the bell too."
            : "Play the speaker as a square wave through the host's audio. Default: off (the terminal rings "
              "its bell when a tone starts; _off_ silences it).";
    sound.hidden = !window_built();
    sound.take = [&o](const std::string& v) -> std::string {
        if (v != "on" && v != "off") return bad_value(v, "on or off");
        o.sound = v == "on";
        return "";
    };
    v.push_back(std::move(sound));
}

// The options that name a file: --speaker-log, --keys, --screenshot, --dump-text, --trace.
void add_file_options(std::vector<OptionEntry>& v, const ProgramInfo& info, HostOptions& o) {
    // Adds one entry whose value goes unchanged into the field `into` refers to. Capturing that
    // reference parameter by reference binds the closure to the HostOptions field itself, so it
    // stays usable after this helper returns. The path is neither opened nor checked here, and "-"
    // is stored like any other name.
    const auto file_option =
        [&v](const char* name, const char* value_name, std::string help, std::string man, std::string& into) {
        OptionEntry e{name, value_name, std::move(help), ""};
        e.details = std::move(man);
        e.take = [&into](const std::string& value) {
            into = value;
            return std::string();
        };
        v.push_back(std::move(e));
    };
    file_option("speaker-log", "FILE", "log every tone: start (s), frequency (Hz), duration (ms), one a line",
                "Write one line per tone as it ends: start time in seconds, frequency in Hz, duration in "
                "milliseconds (*2.464 1195.6 173*). With any display.",
                o.speaker_log);
    file_option("keys", "FILE",
                "take the keys from a key script: one key (Enter, Esc, F1, Up, a, ...) or command "
                "(type TEXT, wait 2s, idle, snap NAME) a line",
                "Take the keys from a key script: one key name or command a line; *#* begins a comment. Keys: "
                "*Enter*, *Esc*, *Backspace*, *Tab*, *Space*, *Up*, *Down*, *Left*, *Right*, *PgUp*, *PgDn*, *Home*, "
                "*End*, *Del*, *F1* ... *F10* (any letter case; also *Escape*, *Return*, *Delete*, *PageUp*, "
                "*PageDown*) or one printable character. Commands: *type* _TEXT_, *wait* _2s_ (or _0.5_, _300ms_), "
                "*idle* (until the program waits for a key: start-up is over, however long it takes), *snap* _NAME_. "
                "A script that has run out ends the run the next time the program waits for a key.",
                o.keys_file);
    // For a program without a display these two are answered by the refusals that
    // add_display_options records.
    if (info.has_display) {
        file_option("screenshot", "FILE.png", "at the end, save the last screen that waited for a key",
                    "When the program ends, save the last screen that waited for a key.", o.screenshot);
        file_option("dump-text", "FILE", "at the end, write that screen as text (30 x 8 characters)",
                    "When the program ends, write that screen as text (30 x 8 characters read back with the "
                    "program's font, *?* where a cell is no character).",
                    o.dump_text);
    }
    // Chooses wording only; the option stores its file name the same way in either case. Any form
    // other than kFrames is described as sentences.
    const bool frames = info.trace_form == TraceForm::kFrames;
    file_option("trace", "FILE",
                frames ? "log the serial line readably, time-stamped: one line per frame or control byte ('-': "
                         "standard error)"
                       : "log the serial lines readably, time-stamped: one line per sentence ('-': standard error)",
                std::string("Log the serial lines readably, both directions, one event a line (see *TRACE FORMAT*): ") +
                    (frames ? "each frame with its length, sum and first data bytes, each control byte by its name"
                            : "each sentence as its text") +
                    ", and the line's events: *DROP* (received bytes thrown away, and why), *NOTE* (the program's "
                    "remark: a frame that went wrong and why, a stop asked for), *SPEED*, *MODEM*, *OVERRUN*. "
                    "_-_ writes to standard error.",
                o.trace);
    file_option("trace-bytes", "FILE", "log every byte on the serial lines, one a line, time-stamped",
                "Log every byte on the serial lines, both directions, one a line: _seconds_._micros_ *TX*|*RX* "
                "_hex_ _character_ (*.* for one not printable), *framing-error* after a byte that came with one; "
                "with the *DROP* and *NOTE* lines of *--trace*.",
                o.trace_bytes);
}

// The program's own options (ProgramInfo::extra), each kept in HostOptions::extra.
void add_extra_options(std::vector<OptionEntry>& v, const ProgramInfo& info, HostOptions& o) {
    for (const ExtraOption& extra : info.extra) {
        // A copy, as `info` is const and the same ProgramInfo can serve for several tables. A
        // `take` that the entry brought along is replaced below.
        OptionEntry e = extra;
        // The entry's own text comes first, then the program's man_details under its name; if both
        // are empty, the man page falls back to the help text.
        if (e.details.empty()) e.details = details(info, e.name, "");
        // Copied out because `e` is moved into the table below, while the closure needs the name
        // when parsing runs.
        const std::string name = e.name;
        const bool flag = e.value_name.empty();
        e.take = [&o, name, flag](const std::string& value) {
            // A flag arrives with an empty value, so "1" is stored to mark it as given. Values are
            // not checked against the entry's choices here.
            o.extra[name] = flag ? "1" : value;
            return std::string();
        };
        v.push_back(std::move(e));
    }
}

// --list-ports.
void add_list_ports_option(std::vector<OptionEntry>& v, HostOptions& o) {
    // The empty value name makes this a flag. `take` only records the request, and parsing goes on
    // with the remaining arguments.
    OptionEntry ports{"list-ports", "",
                      "list this host's serial ports: driver, USB id, whether they can be opened or are in use", ""};
    ports.details =
        "List this host's serial ports and stop: the links in _/dev/serial/by-id/_ with the device each points to, "
        "then the _ttyS_, _ttyUSB_ and _ttyACM_ devices; for each its driver and USB vendor:product, whether this "
        "user can open it, and whether another program holds it (with that program's PID where _/proc/locks_ "
        "tells). Each port is opened for a moment to probe its lock, which may pulse its modem lines.";
    ports.take = [&o](const std::string&) {
        o.list_ports = true;
        return std::string();
    };
    v.push_back(std::move(ports));
}

}  // namespace

// Makes the table for `info`, with closures that write into `o`. The calls below fix the order in
// which the options are listed. Nothing in `o` is changed until a `take` runs, so defaults have to
// be put there by the caller.
OptionTable host_option_table(const ProgramInfo& info, HostOptions& o) {
    OptionTable t;
    t.program = info.name;
    t.version = info.version;
    // The blank belongs to the program's part, so an empty usage leaves no trailing blank: "FILE"
    // gives "[HOST OPTIONS] FILE".
    t.usage = "[HOST OPTIONS]" + (info.usage.empty() ? "" : " " + info.usage);
    t.summary = info.summary;
    t.heading = "Host options (the arguments that begin with -; the others go to the program):";
    // Without this, an argument meant for the DOS program would be a usage error.
    t.takes_arguments = true;
    add_com_options(t.entries, info, o);
    add_drive_option(t, info, o);
    add_display_options(t, info, o);
    add_sound_option(t.entries, info, o);
    add_file_options(t.entries, info, o);
    add_extra_options(t.entries, info, o);
    add_list_ports_option(t.entries, o);
    t.epilogue = info.help_epilogue + (info.help_epilogue.empty() ? "" : "\n") + kHostExitCodesHelp;
    return t;
}

// Fills in the defaults first and lets the options given overwrite them. On a usage error the
// partly filled options are dropped and `error` holds the reason; --help and --version are only
// reported in the result, not acted on.
std::optional<HostOptions> parse_host_options(int argc, const char* const* argv, const ProgramInfo& info,
                                              std::string& error) {
    // Declared before the table and kept in place until parsing is done, because the table's
    // closures write to this very object.
    HostOptions o;
    o.display = info.default_display;
    o.drives = info.default_drives;
    // Options without a default get no entry, so a name absent from `extra` was not given and has
    // no default. A flag that was given appears as "1".
    for (const ExtraOption& e : info.extra)
        if (!e.default_value.empty()) o.extra[e.name] = e.default_value;
    const OptionTable table = host_option_table(info, o);
    std::optional<ParsedCommandLine> parsed = parse_command_line(table, argc, argv, error);
    if (!parsed) return std::nullopt;
    o.help = parsed->help;
    o.version = parsed->version;
    o.print_options = parsed->print_options;
    // What remains for the DOS program, in command-line order.
    o.dos_args = std::move(parsed->arguments);
    return o;
}

std::string usage_line(const ProgramInfo& info) {
    // Only there for the table's closures to refer to; no arguments are parsed, so it stays as
    // constructed. The two functions below do the same.
    HostOptions unused;
    return options_usage_line(host_option_table(info, unused));
}

std::string host_help(const ProgramInfo& info) {
    HostOptions unused;
    return options_help(host_option_table(info, unused));
}

std::string host_print_options(const ProgramInfo& info, const std::string& format) {
    HostOptions unused;
    // An unknown format becomes an empty string, so the caller cannot tell it from an empty
    // listing.
    return print_options(host_option_table(info, unused), format).value_or("");
}

}  // namespace pc::host
