// olnk-emu: the simulated handheld link software on a tty or a pty.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pc/host/exit_status.h"
#include "pc/host/option_table.h"
#include "pc/host/run_peer.h"
#include "pc/host/timer_slack.h"
#include "peers/olnk/olnk_peer.h"
#include "peers/olnk/olnk_replay.h"
#include "suite_version.h"

namespace {

// Runs the link software and ends the command once "Q" has been answered and the answer has
// gone out.
class LeaveOnQuit final : public pc::PeerCore {
public:
    // Keeps a reference, so the peer has to outlive this object; main declares the peer first.
    explicit LeaveOnQuit(peers::olnk::OlnkPeer& inner) : inner_(inner) {}
    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override { inner_.on_bytes(bytes, now_ms); }
    void on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) override { inner_.on_modem_lines(dtr, rts, now_ms); }
    std::optional<std::int64_t> next_wakeup() const override { return inner_.next_wakeup(); }
    void on_wakeup(std::int64_t now_ms) override { inner_.on_wakeup(now_ms); }
    // The only place that sets `done_`. Testing has_quit() already in on_bytes could end the run
    // with the answer to "Q" still waiting to go out. The inner peer is told of the drained output
    // first, so its state is current when asked.
    void on_output_drained(std::int64_t now_ms) override {
        inner_.on_output_drained(now_ms);
        if (inner_.has_quit()) done_ = true;
    }
    bool finished() const override { return done_; }

protected:
    // The inner peer gets this object's own output, so its answers go straight to the line without
    // passing through the wrapper.
    void on_attached() override { inner_.attach(out()); }

private:
    peers::olnk::OlnkPeer& inner_;
    bool done_ = false;
};

// What the command line fills in. The option callbacks keep references to these members, so the
// object must stay in place while the table is in use.
struct Run {
    peers::olnk::OlnkConfig config;
    // Empty until --device or --pty is taken. Both write here, so the one taken last counts.
    std::string device;
    pc::host::PeerTrace trace;
    bool burst = false;
    std::string replay;  // a recorded session to play instead of serving a folder
    // Used only with a recording; the served folder ignores it.
    double speed = 1;
};

constexpr int kExitBadRecording = 65;  // the recording cannot be read as a trace (EX_DATAERR)

// Gives nothing when the file cannot be opened or read, which keeps that apart from an empty file,
// whose result is an empty string.
std::optional<std::string> read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    // fread returns 0 at the end and on an error alike, so this has to be asked, and before the
    // stream is closed. A folder, for example, can be opened on Linux but fails on the first read.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return text;
}

// Builds the table whose callbacks write into `run` while the command line is read. `config` is a
// reference into `run`, so callbacks that capture it remain valid after this function returns.
pc::host::OptionTable option_table(Run& run) {
    using pc::host::OptionEntry;
    peers::olnk::OlnkConfig& config = run.config;
    pc::host::OptionTable t;
    t.program = "olnk-emu";
    t.version = SUITE_VERSION;
    t.usage = "(--root=DIR | --replay=FILE) (--device=PATH | --pty) [OPTIONS]";
    t.summary =
        "Serves DIR as the handheld's drives: its single-letter subfolders A, C, D ... are drives, or, "
        "without any, DIR itself is drive C:. Only 8.3 names are shown; nothing outside DIR is ever read or "
        "written.";
    t.epilogue = "It ends on the quit command or a signal.\n";
    auto& v = t.entries;
    // For options stored as they stand. No value is refused here, not even an empty one; main
    // checks the device and the folder once all options are known.
    const auto text = [&v](const char* name, const char* value_name, std::string help, std::string& into) {
        OptionEntry e{name, value_name, std::move(help)};
        e.take = [&into](const std::string& value) {
            into = value;
            return std::string();
        };
        v.push_back(std::move(e));
        // Valid only until the next push_back, so `details` is set in the same statement.
        return &v.back();
    };
    text("root", "DIR", "folder to serve (required, but with --replay)", config.root);
    text("replay", "FILE", "play the handheld's side of a recorded session (a --trace of ostrxfr) instead", run.replay)
        ->details =
        "Play the handheld's side of a recorded session instead of serving a folder: _FILE_ is the "
        "*--trace* of *ostrxfr* (or of *olnk-emu*) on the handheld line. Each frame or control byte the "
        "PC sends is answered with what the handheld sent after the same thing in the recording (its "
        "*raw=* bytes), in order, as long after it as in the recording; the recording's *SPEED* lines "
        "change the line's speed. Anything the recording has no answer for is named on standard error "
        "and left unanswered. What the handheld sent before the PC's first byte plays on its own "
        "timing. A file that is no such trace is refused (exit status 65).";
    OptionEntry speed{"speed", "N", "with --replay: play N times faster (pauses N times shorter)", "1"};
    speed.take = [&run](const std::string& value) -> std::string {
        char* end = nullptr;
        const double n = std::strtod(value.c_str(), &end);
        // `*end` catches trailing text such as "2x". The lower limit shuts out zero and negative
        // speeds, and the negated form shuts out NaN. A value below 1 is accepted and slows the
        // replay down.
        if (value.empty() || *end || !(n >= 0.01 && n <= 1000))
            return "bad value '" + value + "' (expected 0.01 to 1000)";
        run.speed = n;
        return "";
    };
    v.push_back(std::move(speed));
    text("device", "PATH", "serial device to use (e.g. /dev/ttyUSB0)", run.device)->details =
        "Serial device to use, e.g. _/dev/ttyUSB0_.";
    OptionEntry pty{"pty", "", "create a pty and print its name"};
    pty.take = [&run](const std::string&) {
        // The word "pty" stands in the same field as a device path, so run_peer gets one string
        // whichever option was used.
        run.device = "pty";
        return std::string();
    };
    v.push_back(std::move(pty));

    OptionEntry baud{"baud", "N", "speed the link listens at: 1200, 2400, 4800, 9600, 19200 or 38400", "38400"};
    baud.choices = {"1200", "2400", "4800", "9600", "19200", "38400"};
    // Takes its own copy of the list, since `baud` is moved into the table below and ends with
    // this function; a reference to it would dangle.
    baud.take = [&config, speeds = baud.choices](const std::string& value) -> std::string {
        // The text must match exactly, so "09600" is refused and the strtoul below sees only
        // numbers from the list.
        if (std::find(speeds.begin(), speeds.end(), value) == speeds.end())
            return "unknown speed '" + value + "' (expected 1200, 2400, 4800, 9600, 19200 or 38400)";
        config.baud = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        return "";
    };
    v.push_back(std::move(baud));

    OptionEntry loader{"loader", "", "first take a raw image at 2400 baud and store it, then run the link"};
    loader.details =
        "First take a raw link software image at 2400 baud and store it, as the handheld's loader does (*ostrxfr "
        "/DOWNLOAD=*), then run the link. The image is stored 2 s after its last byte; the PC's probes (lone ENQs, "
        "each followed by a pause) before it or after its end are not taken into it.";
    loader.take = [&config](const std::string&) {
        config.loader = true;
        return std::string();
    };
    v.push_back(std::move(loader));
    text("loader-image", "FILE", "where the image goes (default DIR/LOADED.BIN)", config.loader_image)->details =
        "Where that image goes (default _DIR/LOADED.BIN_).";

    OptionEntry faults{"faults", "LIST", "drop=P,corrupt=P,seed=N: faults on the line, both directions"};
    faults.details =
        "*drop*=_P_,*corrupt*=_P_,*seed*=_N_: lose or corrupt bytes on the line, in both directions, with chance "
        "_P_; the seed makes them repeat.";
    faults.take = [&config](const std::string& value) -> std::string {
        // The settings are replaced only when the whole list was understood; a refused list leaves
        // them as they were.
        const std::optional<pc::FaultSettings> f = peers::olnk::parse_fault_list(value);
        if (!f) return "bad fault list '" + value + "' (expected drop=P,corrupt=P,seed=N)";
        config.faults = *f;
        return "";
    };
    v.push_back(std::move(faults));
    text("trace", "FILE", "every frame and control byte on the line, one a line, time-stamped ('-': stderr)",
         run.trace.file)
        ->details =
        "Every frame and control byte on the line, both directions, one a line, time-stamped, with the "
        "line's events, to _FILE_; _-_ for standard error. The format is ostrxfr's *--trace* (see "
        "*ostrxfr*(1), *TRACE FORMAT*), with the port named *LINE* and *TX* what this handheld sends.";
    text("trace-bytes", "FILE", "every byte on the line, one a line, time-stamped", run.trace.bytes_file);
    OptionEntry burst{"burst", "", "write each frame in one write() instead of paced per character"};
    burst.details =
        "Each frame goes to the device in one write(), as a USB adapter hands data over in bursts, instead of one "
        "character per character time.";
    burst.take = [&run](const std::string&) {
        run.burst = true;
        return std::string();
    };
    v.push_back(std::move(burst));
    return t;
}

}  // namespace

// Checks what both modes need first, then either plays a recording or serves a folder. Both end in
// run_peer, whose result is the exit status.
int main(int argc, char** argv) {
    pc::host::use_precise_timers();  // each answer goes out as soon as its frame is in
    Run run;
    run.config.record_requests = false;
    const pc::host::OptionTable table = option_table(run);
    if (const std::optional<int> done = pc::host::run_command_line(table, argc, argv)) return *done;
    peers::olnk::OlnkConfig& config = run.config;
    // Comes before the choice of mode because a replay needs a line as much as a served folder
    // does.
    if (run.device.empty()) return pc::host::usage_error(table, "give --device=PATH or --pty");
    run.trace.form = pc::TraceForm::kFrames;
    // Gets the arguments without the program's name, which is passed separately.
    run.trace.header = pc::trace_header("olnk-emu", std::vector<std::string>(argv + 1, argv + argc));
    if (!run.replay.empty()) {
        // Looks at the resulting settings, not at which options were given: a fault list with both
        // chances at 0 passes, as it would change nothing.
        if (config.loader || config.faults.drop > 0 || config.faults.corrupt > 0)
            return pc::host::usage_error(table, "--replay plays a recording as it stands: no --loader or --faults");
        const std::optional<std::string> text = read_file(run.replay);
        if (!text) {
            std::fprintf(stderr, "olnk-emu: --replay: cannot read '%s': %s\n", run.replay.c_str(),
                         std::strerror(errno));
            return pc::host::kExitNoInput;
        }
        std::string error;
        // Parsed before run_peer is called, so a file that is no recording ends the command with
        // status 65 before any session starts.
        std::optional<peers::olnk::Recording> recording = peers::olnk::parse_recording(*text, error);
        if (!recording) {
            std::fprintf(stderr, "olnk-emu: --replay: %s: %s\n", run.replay.c_str(), error.c_str());
            return kExitBadRecording;
        }
        // Takes over the parsed recording, which is not used again here. The callback prints its
        // messages to stderr under the program's name.
        peers::olnk::ReplayHandheld replay(std::move(*recording), run.speed, [](const std::string& message) {
            std::fprintf(stderr, "olnk-emu: replay: %s\n", message.c_str());
        });
        // Runs without the LeaveOnQuit wrapper, which works on an OlnkPeer. --root is not looked
        // at on this path, even when given.
        return pc::host::run_peer(replay, run.device, run.trace, config.baud, run.burst);
    }
    if (config.root.empty()) return pc::host::usage_error(table, "--root=DIR (or --replay=FILE) is required");
    struct stat st {};
    // stat follows symbolic links, so a link to a folder is accepted. A missing path and a plain
    // file get the same message and status.
    if (::stat(config.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "olnk-emu: --root: '%s' is not a folder\n", config.root.c_str());
        return pc::host::kExitNoInput;
    }

    // Declared before the wrapper that refers to it, so it is also destroyed after it.
    peers::olnk::OlnkPeer peer(config);
    LeaveOnQuit core(peer);
    // With --loader the line opens at 2400 baud, the speed the image is sent at, whatever --baud
    // says; otherwise it opens at the --baud speed.
    return pc::host::run_peer(core, run.device, run.trace, config.loader ? 2400 : config.baud, run.burst);
}
