// Host options (they begin with "--") taken off the command line before the DOS command line
// is formed.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pc::host {

struct HostOptions;

struct ExtraOption {
    std::string name;       // without "--", e.g. "sim-root"
    std::string value_name; // e.g. "DIR"; empty for a flag
    std::string help;
    std::string default_value;
};

struct ProgramInfo {
    std::string name;                       // "quendal"
    std::string version;
    std::string summary;                    // one line for --help
    std::string usage;                      // program arguments, for --help
    std::array<std::string, 4> default_com; // default device per COM port ("" = none)
    std::map<char, std::string> default_drives;   // drive letter -> folder
    bool native_dos = false;                // DOS paths are host paths (the PC utility)
    std::string default_display = "terminal";
    bool ctrl_c_is_a_key = false;           // without the display, Ctrl-C reaches the program as a key
    bool has_display = true;                // --display, --scale, --theme, --screenshot and --dump-text apply
    std::vector<ExtraOption> extra;
    std::string help_epilogue;              // keys, examples
    // Checks the program's own arguments against the host options before the run: an error
    // (one line naming the fix) or "".
    std::function<std::string(const HostOptions&)> check_arguments;
};

struct HostOptions {
    std::array<std::string, 4> com;          // device path, "pty", "sim", or ""
    std::map<char, std::string> drives;
    std::string display;                     // "auto", "window", "terminal" or "none"
    std::string display_mode;                // "terminal:MODE": a forced presentation, else ""
    int scale = 4;                           // window: pixels per display pixel
    std::string theme = "lcd";               // window: "lcd" or "mono"
    std::optional<bool> sound;               // speaker through the host's audio; unset: by display
    std::string speaker_log;                 // one line per tone
    std::string keys_file;
    std::string screenshot;
    std::string dump_text;                   // the same screen read back as text
    std::string trace;
    std::map<std::string, std::string> extra;
    bool help = false;
    bool version = false;
    bool list_ports = false;                 // list the host's serial ports and stop
    std::vector<std::string> dos_args;       // what the program sees as argv[1..]
};

// Parses argv. An unknown "--" option or a bad value: nothing, and `error` says why.
std::optional<HostOptions> parse_host_options(int argc, const char* const* argv, const ProgramInfo& info,
                                              std::string& error);
std::string host_help(const ProgramInfo& info);
// The help's first line(s): "Usage: NAME [HOST OPTIONS] ARGUMENTS".
std::string usage_line(const ProgramInfo& info);

// Largest --scale=N taken.
constexpr int kMaxWindowScale = 16;

}  // namespace pc::host
