// Host options (they begin with "-") taken off the command line before the DOS command line
// is formed: one option table (option_table.h) made from the program's ProgramInfo.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/host/option_table.h"
#include "pc/trace.h"

namespace pc::host {

struct HostOptions;

// An option of the program's own: {name, value name, help, default} and, where it helps, a
// short letter, the completion's choices and the man page's text. Its value is kept in
// HostOptions::extra ("1" for a flag).
using ExtraOption = OptionEntry;

struct ProgramInfo {
    std::string name;  // "quendal"
    std::string version;
    std::string summary;                         // one line for --help
    std::string usage;                           // program arguments, for --help
    std::array<std::string, 4> default_com;      // default device per COM port ("" = none)
    std::map<char, std::string> default_drives;  // drive letter -> folder
    bool native_dos = false;                     // DOS paths are host paths (the PC utility)
    std::string default_display = "terminal";
    bool ctrl_c_is_a_key = false;  // without the display, Ctrl-C reaches the program as a key
    bool has_display = true;       // --display, --scale, --theme, --screenshot and --dump-text apply
    std::vector<ExtraOption> extra;
    std::string help_epilogue;                             // keys, examples
    std::string sim_peer = "the built-in simulated peer";  // what --comN=sim is, for the man page
    std::string replay_peer;                               // what --comN=replay:FILE is; "" when the program has none
    TraceForm trace_form = TraceForm::kSentences;          // what --trace=FILE shows of the lines
    // The man page's text for an option of `extra`, or for a host option where the program says
    // more than the common text, by the option's name ("drive").
    std::map<std::string, std::string> man_details;
    // Checks the program's own arguments against the host options before the run: an error
    // (one line naming the fix) or "".
    std::function<std::string(const HostOptions&)> check_arguments;
};

struct HostOptions {
    std::array<std::string, 4> com;  // device path, "pty", "sim", "replay:FILE", or ""
    std::map<char, std::string> drives;
    std::string display;        // "auto", "window", "terminal" or "none"
    std::string display_mode;   // "terminal:MODE": a forced presentation, else ""
    int scale = 4;              // window: pixels per display pixel
    std::string theme = "lcd";  // window: "lcd" or "mono"
    std::optional<bool> sound;  // speaker through the host's audio; unset: by display
    std::string speaker_log;    // one line per tone
    std::string keys_file;
    std::string screenshot;
    std::string dump_text;    // the same screen read back as text
    std::string trace;        // readable: sentences or frames ("-": stderr)
    std::string trace_bytes;  // one byte a line
    std::map<std::string, std::string> extra;
    bool help = false;
    bool version = false;
    std::string print_options;          // the option table for the build or the completion
    bool list_ports = false;            // list the host's serial ports and stop
    std::vector<std::string> dos_args;  // what the program sees as argv[1..]
};

// The program's option table; each option taken writes into `into`.
OptionTable host_option_table(const ProgramInfo& info, HostOptions& into);
// Parses argv. An unknown option or a bad value: nothing, and `error` is one line naming it.
std::optional<HostOptions> parse_host_options(int argc, const char* const* argv, const ProgramInfo& info,
                                              std::string& error);
std::string host_help(const ProgramInfo& info);
// The help's first line(s): "Usage: NAME [HOST OPTIONS] ARGUMENTS".
std::string usage_line(const ProgramInfo& info);
// What --print-options=FORMAT prints.
std::string host_print_options(const ProgramInfo& info, const std::string& format);

// Largest --scale=N taken.
constexpr int kMaxWindowScale = 16;

}  // namespace pc::host
