// receiver-sim: the simulated GPS receiver on a tty or a new pty, with the host clock.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "pc/host/run_peer.h"
#include "peers/receiver/sim_receiver.h"
#include "suite_version.h"

namespace {

// The text ends with the heading of the model list, and usage() prints the rows under it from
// sim_models(), so the help follows the table.
constexpr const char* kUsage =
    "Usage: receiver-sim (--device PATH | --pty) [options]\n"
    "A simulated GPS receiver for quendal on a serial line (9600 baud, 8N1).\n"
    "\n"
    "  --device PATH     serial device to serve (a tty, or the slave side of a pty)\n"
    "  --pty             create a pty and print its name\n"
    "  --model N         4101, 4102 (default), 2101 or 2102\n"
    "  --radio T         radio type: 0 (EUHF), 1 (RUHF, default) or 2 (none)\n"
    "  --options LIST    options present besides option 1, e.g. 2,8 (default 8; 'none')\n"
    "  --no-uc           leave the UC item out of the identification\n"
    "  --unconfigured    no comment yet (an uploaded script sets it)\n"
    "  --asleep          CTS low until a DTR pulse (*)\n"
    "  --no-gga          output message 1 (GGA on port A) off at power-on (default on)\n"
    "  --moving-sky      32 satellites rising and setting on 16 channels (default: 8 fixed)\n"
    "  --supply VOLTS    supply voltage reported (default 12.4)\n"
    "  --radio-level DB  radio level reported (default -95)\n"
    "  --radio-age S     age of corrections reported (default 2)\n"
    "  --fail CMD=MODE[,SKIP[,TIMES]]\n"
    "                    make the command beginning with CMD fail: no-reply, bad-reply,\n"
    "                    partial, stray or drop-cts (*)\n"
    "                    (e.g. --fail '$PKVR,HARDRS=no-reply')\n"
    "  --trace           every sentence in and out on stderr\n"
    "  --trace-bytes F   every byte in and out, time-stamped, to file F\n"
    "  --burst           write each sentence in one write() instead of paced per character\n"
    "  --help, --version this text; the version\n"
    "\n"
    "(*) needs modem lines: a real cable (--device /dev/ttyUSB0) or quendal's\n"
    "    in-process receiver (quendal --com2=sim). A pty has none, and CTS always\n"
    "    reads high on it. On --pty the other side's open of the line stands for\n"
    "    its DTR rising: a receiver asleep or powered off ($PKVR,PWOFF) wakes at\n"
    "    once when quendal opens the line again.\n"
    "\n"
    "Models (number, radio type: family and label as the handheld shows them):\n";

// The whole string must be a decimal number: "12x" and "" are refused because the end pointer must
// reach the terminator. On failure v keeps its old value.
bool parse_int(const char* s, int& v) {
    char* end = nullptr;
    const long x = std::strtol(s, &end, 10);
    if (!*s || *end) return false;
    v = static_cast<int>(x);
    return true;
}

// Unlike parse_int, this writes v even when it returns false ("abc" leaves 0 there), so a caller
// may use v only after true.
bool parse_real(const char* s, double& v) {
    char* end = nullptr;
    v = std::strtod(s, &end);
    return *s && !*end;
}

// Splits CMD=MODE[,SKIP[,TIMES]] at the first '=', which lets CMD hold commas of its own. For
// "$PKVR,HARDRS=no-reply,1,2" the command is "$PKVR,HARDRS", the mode no-reply, skip 1 and times
// 2. On false the rule may be half filled and must not be used.
bool parse_fail(const std::string& text, peers::receiver::FailRule& rule) {
    using peers::receiver::FailMode;
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    rule.command = text.substr(0, eq);
    std::string rest = text.substr(eq + 1);
    // Without a comma find gives npos, and the mode is then all of the rest.
    std::string mode = rest.substr(0, rest.find(','));
    struct Name { const char* name; FailMode mode; };
    const Name names[] = {{"no-reply", FailMode::kNoReply}, {"bad-reply", FailMode::kBadReply},
                          {"partial", FailMode::kPartialReply}, {"stray", FailMode::kUnexpectedLine},
                          {"drop-cts", FailMode::kDropCts}};
    // kNone marks "no name matched" during the search; no entry of the table maps to it, so an
    // unknown mode is told apart afterwards.
    rule.mode = FailMode::kNone;
    for (const Name& n : names)
        if (mode == n.name) rule.mode = n.mode;
    if (rule.mode == FailMode::kNone) return false;
    // The rest can be longer than the mode only when a comma follows it; the + 1 below steps over
    // that comma.
    if (rest.size() > mode.size()) {
        const std::string counts = rest.substr(mode.size() + 1);
        const std::size_t comma = counts.find(',');
        // A negative skip is refused, but a negative TIMES passes: SimReceiver::failure_for takes
        // it as no limit.
        if (!parse_int(counts.substr(0, comma).c_str(), rule.skip) || rule.skip < 0) return false;
        if (comma != std::string::npos && !parse_int(counts.substr(comma + 1).c_str(), rule.times)) return false;
    }
    return true;
}

// Goes to stdout when asked for with --help and to stderr when no device was given. The table's
// strings are printed with an explicit length because a string_view need not end in a null
// character.
void usage(std::FILE* to) {
    std::fputs(kUsage, to);
    for (const auto& m : peers::receiver::sim_models())
        std::fprintf(to, "  %.*s, radio %d: %.*s %.*s\n", static_cast<int>(m.number.size()), m.number.data(),
                     m.radio_type, static_cast<int>(m.family.size()), m.family.data(),
                     static_cast<int>(m.label.size()), m.label.data());
}

}  // namespace

// Exit status 2 stands for a bad command line. Options take effect in the order given, so a later
// one overrides an earlier one for the same setting.
int main(int argc, char** argv) {
    peers::receiver::SimConfig config;
    // Host time in whole seconds since 1970. The simulated clock runs on from here, and a ZDA set
    // command is stored as an offset against it.
    config.utc_start = static_cast<std::int64_t>(std::time(nullptr));
    std::string device, trace_bytes;
    peers::receiver::FailRule fail;
    bool trace = false;
    bool burst = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. At the end of the list it ends the program.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "receiver-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        int n = 0;
        double x = 0;
        if (a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("receiver-sim %s\n", SUITE_VERSION);
            return 0;
        } else if (a == "--device") {
            device = value();
        } else if (a == "--pty") {
            device = "pty";
        } else if (a == "--model") {
            // Not checked yet, because --radio may still follow and a model is valid only together
            // with its radio type. The pair is looked up after the loop.
            config.model = value();
        } else if (a == "--radio" && parse_int(value(), n) && n >= 0 && n <= 2) {
            // The value is parsed and range-checked in the condition. With "--radio 7" the
            // condition is false, no later branch matches "--radio", and the last else reports it
            // as a bad option or value.
            config.radio_type = n;
        } else if (a == "--options") {
            const std::string list = value();
            // The list replaces the defaults instead of adding to them, so "none" just leaves
            // everything cleared.
            config.options.fill(false);
            if (list != "none") {
                std::size_t start = 0;
                // The <= gives a trailing comma one more, empty item: for "2," start becomes 2,
                // the list's size, and parse_int then refuses "".
                while (start <= list.size()) {
                    const std::size_t comma = list.find(',', start);
                    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                    // Option 1 cannot be given here, since the SimReceiver constructor sets it
                    // from the model.
                    if (!parse_int(item.c_str(), n) || n < 2 || n > 8) {
                        std::fprintf(stderr, "receiver-sim: --options takes numbers 2 to 8\n");
                        return 2;
                    }
                    config.options[static_cast<std::size_t>(n)] = true;
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
        } else if (a == "--no-uc") {
            config.has_uc = false;
        } else if (a == "--unconfigured") {
            config.configured = false;
        } else if (a == "--asleep") {
            config.asleep = true;
        } else if (a == "--no-gga") {
            config.gga_output = false;
        } else if (a == "--moving-sky") {
            config.moving_constellation = true;
        } else if (a == "--supply" && parse_real(value(), x)) {
            config.supply_voltage = x;
        } else if (a == "--radio-level" && parse_int(value(), n)) {
            config.radio_level = n;
        } else if (a == "--radio-age" && parse_int(value(), n)) {
            config.radio_age = n;
        } else if (a == "--fail") {
            if (!parse_fail(value(), fail)) {
                std::fprintf(stderr, "receiver-sim: --fail takes CMD=MODE[,SKIP[,TIMES]]\n");
                return 2;
            }
        } else if (a == "--trace") {
            trace = true;
        } else if (a == "--burst") {
            burst = true;
        } else if (a == "--trace-bytes") {
            trace_bytes = value();
        } else {
            std::fprintf(stderr, "receiver-sim: bad option or value: %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    // Both --device and --pty fill this one string, so an empty string means neither was given.
    if (device.empty()) {
        usage(stderr);
        return 2;
    }
    // This check has to come before the receiver is built: its constructor would replace an
    // unknown pair with the first model of the table without a message.
    if (!peers::receiver::find_model(config.model, config.radio_type)) {
        std::fprintf(stderr, "receiver-sim: unknown model %s\n", config.model.c_str());
        return 2;
    }
    // The far end of a pty cannot see CTS rise, so the receiver it wakes is awake for its
    // first command.
    if (device == "pty") config.wake_delay_ms = 0;
    peers::receiver::SimReceiver sim(config);
    if (trace) sim.set_trace(stderr);
    // The mode is still kNone when no --fail was given, and the receiver then keeps its own
    // default.
    if (fail.mode != peers::receiver::FailMode::kNone) sim.fail(fail);
    return pc::host::run_peer(sim, device, trace_bytes, config.baud, burst);
}
