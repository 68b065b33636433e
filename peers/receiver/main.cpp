// receiver-sim: the simulated GPS receiver on a tty or a new pty, with the host clock.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "pc/host/exit_status.h"
#include "pc/host/option_table.h"
#include "pc/host/run_peer.h"
#include "peers/receiver/replay_receiver.h"
#include "peers/receiver/sim_receiver.h"
#include "suite_version.h"

namespace {

using pc::host::OptionEntry;

// The note under the options, and the models.
std::string epilogue() {
    // The (*) in the help of --asleep and --fail points to this note, so the mark and the text
    // have to stay in step.
    std::string out =
        "(*) needs modem lines: a real cable (--device=/dev/ttyUSB0) or quendal's\n"
        "    in-process receiver (quendal --com2=sim). A pty has none, and CTS always\n"
        "    reads high on it. On --pty the other side's open of the line stands for\n"
        "    its DTR rising: a receiver asleep or powered off ($PKVR,PWOFF) wakes at\n"
        "    once when quendal opens the line again.\n"
        "\n"
        "Models (number, radio type: family and label as the handheld shows them):\n";
    // One line per entry of sim_models(), the same table that fills the choices of --model, so a
    // new model shows up in both places without a change here. A number listed with two radio
    // types gets two lines.
    for (const auto& m : peers::receiver::sim_models())
        out += "  " + std::string(m.number) + ", radio " + std::to_string(m.radio_type) + ": " + std::string(m.family) +
               " " + std::string(m.label) + "\n";
    return out;
}

// Reads a whole decimal number that takes up all of `s`: "12" gives 12, while "12x" and "" give
// false. `v` is written only on success, so a caller's earlier value survives a bad one.
bool parse_int(const char* s, int& v) {
    char* end = nullptr;
    const long x = std::strtol(s, &end, 10);
    // strtol leaves `end` at the first character it could not use. For an empty string that is the
    // terminator too, so the `*end` test alone would take "" as 0; `!*s` rules it out.
    if (!*s || *end) return false;
    v = static_cast<int>(x);
    return true;
}

// The same full-match rule as parse_int, but `v` is written on failure too. The callers therefore
// read into a local and store it only after the check.
bool parse_real(const char* s, double& v) {
    char* end = nullptr;
    v = std::strtod(s, &end);
    return *s && !*end;
}

// Splits CMD=MODE[,SKIP[,TIMES]] into `rule`. For "$PKVR,HARDRS=no-reply,2,3" the command is
// "$PKVR,HARDRS", the mode kNoReply, skip 2 and times 3. A count left out keeps the value `rule`
// came with. On false the rule may be partly filled in, so it must not be used.
bool parse_fail(const std::string& text, peers::receiver::FailRule& rule) {
    using peers::receiver::FailMode;
    // The first '=' ends the command, so the command may hold commas but no '='. Splitting at
    // commas first would cut "$PKVR,HARDRS" in two.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    rule.command = text.substr(0, eq);
    std::string rest = text.substr(eq + 1);
    // Without a comma find() gives npos, and substr() then takes the whole rest as the mode.
    std::string mode = rest.substr(0, rest.find(','));
    struct Name {
        const char* name;
        FailMode mode;
    };
    const Name names[] = {{"no-reply", FailMode::kNoReply},
                          {"bad-reply", FailMode::kBadReply},
                          {"partial", FailMode::kPartialReply},
                          {"stray", FailMode::kUnexpectedLine},
                          {"drop-cts", FailMode::kDropCts}};
    // kNone doubles as the mark for "no name matched", which the test after the loop turns into a
    // failure. It also clears a mode left by an earlier --fail.
    rule.mode = FailMode::kNone;
    for (const Name& n : names)
        if (mode == n.name) rule.mode = n.mode;
    if (rule.mode == FailMode::kNone) return false;
    // `rest` is longer than the mode only if a comma follows it. A trailing comma, as in
    // "no-reply,", leaves `counts` empty, and parse_int refuses that.
    if (rest.size() > mode.size()) {
        const std::string counts = rest.substr(mode.size() + 1);
        const std::size_t comma = counts.find(',');
        if (!parse_int(counts.substr(0, comma).c_str(), rule.skip) || rule.skip < 0) return false;
        // With one count only, `comma` is npos: the substr() above took all of `counts` as the
        // skip, and `times` is left alone.
        if (comma != std::string::npos && !parse_int(counts.substr(comma + 1).c_str(), rule.times)) return false;
    }
    return true;
}

// Everything the command line can set. The option table's callbacks hold references into this
// object, so it must outlive the table and must not be moved while the table is in use.
struct Run {
    peers::receiver::SimConfig config;
    // A path, or the word "pty" when --pty was given; main() tests for that word. Empty means
    // neither option was given.
    std::string device;
    // The options fill in the file names; main() adds the form and the header once the command
    // line is read.
    pc::host::PeerTrace trace;
    // Holds one rule: a second --fail overwrites the first.
    peers::receiver::FailRule fail;
    bool burst = false;
    std::vector<std::string> replay;  // recordings to play back in place of the simulation
    peers::receiver::ReplayOptions replay_options;
};

// Builds the table that parses the command line and prints the help. Each entry's `take` stores
// its value in `run` and returns an empty string, or returns the message for a bad value and
// leaves the setting as it was, except that --fail may leave its rule half written. The callbacks
// refer to `run` and not to the table, so returning the table by value leaves them valid.
pc::host::OptionTable option_table(Run& run) {
    using peers::receiver::SimConfig;
    SimConfig& config = run.config;
    pc::host::OptionTable t;
    t.program = "receiver-sim";
    t.version = SUITE_VERSION;
    t.usage = "(--device=PATH | --pty) [OPTIONS]";
    t.summary = "A simulated GPS receiver for quendal on a serial line (9600 baud, 8N1).";
    t.epilogue = epilogue();
    auto& v = t.entries;
    // Adds an option without a value that sets `into` to `value`: true for options that switch
    // something on, false for those such as --no-gga that switch it off.
    const auto flag = [&v](const char* name, std::string help, bool& into, bool value) {
        OptionEntry e{name, "", std::move(help)};
        // `into` is itself a reference, so capturing it by reference binds to the member of `run`
        // it names, which is still there after this helper has returned.
        e.take = [&into, value](const std::string&) {
            into = value;
            return std::string();
        };
        v.push_back(std::move(e));
        // The pointer lets a caller add `details` to the entry just made. It must be used at once,
        // since the next push_back may move the entries elsewhere.
        return &v.back();
    };

    OptionEntry device{"device", "PATH", "serial device to serve (a tty, or the slave side of a pty)"};
    device.details = "Serial device to serve: a tty, or the slave side of a pty.";
    device.take = [&run](const std::string& path) {
        run.device = path;
        return std::string();
    };
    v.push_back(std::move(device));
    OptionEntry pty{"pty", "", "create a pty and print its name"};
    pty.details = "Create a pty and print its name, for *quendal --com2=*_/dev/pts/N_.";
    pty.take = [&run](const std::string&) {
        // Shares the field with --device, so whichever callback runs later decides the line.
        run.device = "pty";
        return std::string();
    };
    v.push_back(std::move(pty));

    OptionEntry model{"model", "N", "4101, 4102, 2101 or 2102", config.model};
    // A number can stand in the table once per radio type; the search keeps it from being offered
    // twice.
    for (const auto& m : peers::receiver::sim_models())
        if (std::find(model.choices.begin(), model.choices.end(), m.number) == model.choices.end())
            model.choices.emplace_back(m.number);
    model.take = [&config](const std::string& value) {
        config.model = value;  // checked with the radio type once both are known
        return std::string();
    };
    v.push_back(std::move(model));

    OptionEntry radio{"radio", "T", "radio type: 0 (EUHF), 1 (RUHF) or 2 (none)", std::to_string(config.radio_type)};
    radio.choices = {"0", "1", "2"};
    radio.take = [&config](const std::string& value) -> std::string {
        int n = 0;
        if (!parse_int(value.c_str(), n) || n < 0 || n > 2) return "bad value '" + value + "' (expected 0, 1 or 2)";
        config.radio_type = n;
        return "";
    };
    v.push_back(std::move(radio));

    OptionEntry options{"options", "LIST", "options present besides option 1, e.g. 2,8 ('none' for none)", "8"};
    // Reads the comma-separated numbers into a fresh array, indexed by option number, and replaces
    // the config's array only when the whole list is good. "2,8" sets entries 2 and 8; the list
    // replaces the default rather than adding to it, and "none" leaves all entries false.
    options.take = [&config](const std::string& list) -> std::string {
        std::array<bool, 9> present{};
        if (list != "none") {
            std::size_t start = 0;
            // `<=` lets the loop run once more when `start` is at the very end, so an empty list
            // or a trailing comma ("2,") yields an empty item, which parse_int rejects.
            while (start <= list.size()) {
                const std::size_t comma = list.find(',', start);
                const std::string item =
                    list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                int n = 0;
                // The range check also keeps the index inside the nine entries. Option 1 is
                // refused because it is not one to choose.
                if (!parse_int(item.c_str(), n) || n < 2 || n > 8)
                    return "bad value '" + list + "' (expected numbers 2 to 8, e.g. 2,8, or none)";
                present[static_cast<std::size_t>(n)] = true;
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        config.options = present;
        return "";
    };
    v.push_back(std::move(options));

    flag("no-uc", "leave the UC item out of the identification", config.has_uc, false);
    flag("unconfigured", "no comment yet (an uploaded receiver script sets it)", config.configured, false);
    flag("asleep", "CTS low until a DTR pulse (*)", config.asleep, true)->details = "CTS low until a DTR pulse.";
    flag("no-gga", "GGA output on port A off at power-on (default on)", config.gga_output, false);
    flag("moving-sky", "32 satellites rising and setting on 16 channels (default: 8 fixed)",
         config.moving_constellation, true);
    flag("varying", "supply voltage and radio level change every second", config.varying, true)->details =
        "The supply voltage (by 0.1 V) and the radio level (by 17 dB, across a step of the radio bar) change every "
        "second, so that the radio sentence changes what a terminal shows (for measuring how soon it shows it).";

    OptionEntry supply{"supply", "VOLTS", "supply voltage reported", "12.4"};
    supply.take = [&config](const std::string& value) -> std::string {
        double x = 0;
        if (!parse_real(value.c_str(), x)) return "bad value '" + value + "' (expected volts, e.g. 12.4)";
        config.supply_voltage = x;
        return "";
    };
    v.push_back(std::move(supply));
    // Adds an option that takes a whole number. The default shown in the help is the value `into`
    // holds now, so the help follows the config; the other entries that give their default as
    // literal text must be changed by hand.
    const auto whole = [&v](const char* name, const char* value_name, std::string help, int& into) {
        OptionEntry e{name, value_name, std::move(help), std::to_string(into)};
        e.take = [&into](const std::string& value) -> std::string {
            int n = 0;
            if (!parse_int(value.c_str(), n)) return "bad value '" + value + "' (expected a whole number)";
            into = n;
            return "";
        };
        v.push_back(std::move(e));
    };
    whole("radio-level", "DB", "radio level reported", config.radio_level);
    whole("radio-age", "S", "age of the corrections reported", config.radio_age);

    OptionEntry fail{"fail", "CMD=MODE[,SKIP[,TIMES]]",
                     "make the command beginning with CMD fail: no-reply, bad-reply, partial, stray or drop-cts (*) "
                     "(e.g. --fail='$PKVR,HARDRS=no-reply')"};
    fail.details =
        "Make the command beginning with _CMD_ fail: *no-reply*, *bad-reply*, *partial*, *stray* or *drop-cts*, "
        "after _SKIP_ good answers, _TIMES_ times.";
    fail.take = [&run](const std::string& value) -> std::string {
        if (!parse_fail(value, run.fail))
            return "bad value '" + value +
                   "' (expected CMD=MODE[,SKIP[,TIMES]], MODE one of no-reply, bad-reply, "
                   "partial, stray, drop-cts)";
        return "";
    };
    v.push_back(std::move(fail));

    OptionEntry replay{"replay", "FILE",
                       "play a recording back instead of simulating: a log of one sentence a line (NMEA captures, "
                       "'#' comments), whose commands the simulated receiver answers, or a quendal --trace, whose "
                       "commands are answered as recorded (repeatable)"};
    replay.details =
        "Play a recording back instead of simulating a receiver. _FILE_ is a log of one sentence a line (the "
        "NMEA captures of real receivers, with *#* comment lines), played a fix at a time as far apart as the "
        "sentences' own times say; or a readable trace of quendal's receiver line (*quendal --trace*), whose "
        "receiver lines before the first command play on their own timing and whose commands are answered each "
        "with the lines that followed the same command in the recording, in order (a command sent more often "
        "than recorded gets its last answer again). A log holds what a receiver said on its own, not its "
        "answers: when only logs are played, each command is answered as the simulated receiver answers it "
        "(shaped by *--model*, *--radio*, *--options*, *--no-uc*, *--unconfigured* and *--fail*), while the "
        "simulator's own sentences stay off and the log's are the receiver's output, so *--replay=*_capture.nmea_ "
        "alone takes quendal through its start-up to the capture's position. Once a trace is among the "
        "recordings, the trace alone answers: a command it has no answer for is written to standard error and "
        "left unanswered, as a receiver that does not know it. Repeat the option to play several together: a "
        "traced start-up answers the start-up while a capture's sentences play, e.g. *--replay=*_startup.trace_ "
        "*--replay=*_tests/data/nmea/mt3339.nmea_. Playing starts when the other side opens the line.";
    replay.take = [&run](const std::string& file) {
        // The order given counts: merge_replay_logs keeps the answers already there, so when two
        // traces hold the same command, the file named first answers it.
        run.replay.push_back(file);
        return std::string();
    };
    v.push_back(std::move(replay));
    OptionEntry speed{"speed", "N", "with --replay: play N times faster (e.g. 10 or 0.5)", "1"};
    speed.take = [&run](const std::string& value) -> std::string {
        double x = 0;
        // Written as a negated range so that "nan", which strtod accepts, is refused too: every
        // comparison with it is false.
        if (!parse_real(value.c_str(), x) || !(x >= 0.01 && x <= 1000))
            return "bad value '" + value + "' (expected a factor from 0.01 to 1000, e.g. 10)";
        run.replay_options.speed = x;
        return "";
    };
    v.push_back(std::move(speed));
    flag("loop", "with --replay: start the recording's own lines again when they are over", run.replay_options.loop,
         true)
        ->details =
        "With *--replay*: start the recording's own lines again when they are over (a capture plays forever), "
        "and answer a command sent more often than recorded with its recorded answers from the first again.";

    OptionEntry trace{"trace", "FILE", "every sentence in and out, one a line, time-stamped, to FILE ('-': stderr)"};
    trace.details =
        "Every sentence in and out, one a line, time-stamped, with the line's events, to _FILE_; _-_ "
        "for standard error. The format is quendal's *--trace* (see *quendal*(1), *TRACE FORMAT*), "
        "with the port named *LINE* and *TX* what this receiver sends.";
    trace.take = [&run](const std::string& file) {
        run.trace.file = file;
        return std::string();
    };
    v.push_back(std::move(trace));
    OptionEntry trace_bytes{"trace-bytes", "FILE", "every byte in and out, one a line, time-stamped, to FILE"};
    trace_bytes.take = [&run](const std::string& file) {
        run.trace.bytes_file = file;
        return std::string();
    };
    v.push_back(std::move(trace_bytes));
    flag("burst", "write each sentence in one write() instead of paced per character", run.burst, true)->details =
        "Each sentence goes to the device in one write(), as a USB adapter hands data over in bursts, instead of "
        "one character per character time.";
    return t;
}

}  // namespace

// Fills `run` from the command line, checks what only the options together can show, then serves
// the line with either a replayed or a simulated receiver. The checks and the pty adjustment come
// before either receiver is built, because both are given the finished config.
int main(int argc, char** argv) {
    Run run;
    run.config.utc_start = static_cast<std::int64_t>(std::time(nullptr));
    const pc::host::OptionTable table = option_table(run);
    // A value here is the exit status of a run that ends with the command line; without one the
    // program goes on.
    if (const std::optional<int> done = pc::host::run_command_line(table, argc, argv)) return *done;
    peers::receiver::SimConfig& config = run.config;
    if (run.device.empty()) return pc::host::usage_error(table, "give --device=PATH or --pty");
    run.trace.form = pc::TraceForm::kSentences;
    run.trace.header = pc::trace_header("receiver-sim", std::vector<std::string>(argv + 1, argv + argc));
    // Checked here and not in the callbacks, since --model and --radio may come in either order
    // and only the pair can be looked up.
    if (!peers::receiver::find_model(config.model, config.radio_type))
        return pc::host::usage_error(table, "--model: unknown model '" + config.model + "' with radio type " +
                                                std::to_string(config.radio_type) + " (--help lists the models)");
    // The far end of a pty cannot see CTS rise, so the receiver it wakes is awake for its
    // first command.
    if (run.device == "pty") config.wake_delay_ms = 0;
    if (!run.replay.empty()) {
        std::string error;
        std::optional<peers::receiver::ReplayLog> log = peers::receiver::load_replay_files(run.replay, error);
        if (!log) {
            std::fprintf(stderr, "receiver-sim: --replay: %s\n", error.c_str());
            return pc::host::kExitNoInput;
        }
        run.replay_options.log = [](const std::string& line) {
            std::fprintf(stderr, "receiver-sim: %s\n", line.c_str());
        };
        // Plain logs only: the simulated receiver, as the options make it, answers the commands.
        run.replay_options.answerer = config;
        run.replay_options.answerer_fail = run.fail;
        // Taken before the log is moved into the receiver. The speed is that of the first trace
        // among the recordings; with plain logs alone it is the log format's default, as they
        // record none.
        const std::uint32_t baud = log->format.baud;
        peers::receiver::ReplayReceiver replay(std::move(*log), run.replay_options);
        return pc::host::run_peer(replay, run.device, run.trace, baud, run.burst);
    }
    peers::receiver::SimReceiver sim(config);
    // Without --fail the mode is still kNone, and no rule is handed over.
    if (run.fail.mode != peers::receiver::FailMode::kNone) sim.fail(run.fail);
    return pc::host::run_peer(sim, run.device, run.trace, config.baud, run.burst);
}
