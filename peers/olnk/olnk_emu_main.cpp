// olnk-emu: the simulated handheld link software on a tty or a pty.
#include <sys/stat.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/host/run_peer.h"
#include "pc/host/timer_slack.h"
#include "peers/olnk/olnk_peer.h"
#include "suite_version.h"

namespace {

// Turns the command line into an OlnkConfig, checks the folder to serve, and passes a peer wrapped
// in LeaveOnQuit to run_peer, whose result becomes the exit status. Usage errors leave through
// fail() with status 2, while --help and --version end with 0 as soon as they are reached. The
// wrapper forwards events to the peer unchanged and adds just the decision to stop. It holds the
// peer by reference, so the peer must be built first and outlive it.
constexpr const char* kUsage =
    "usage: olnk-emu --root DIR (--device PATH | --pty) [options]\n"
    "Serves DIR as the handheld's drives: its single-letter subfolders A, C, D ... are drives,\n"
    "or, without any, DIR itself is drive C:. Only 8.3 names are shown; nothing outside DIR is\n"
    "ever read or written.\n"
    "\n"
    "  --root DIR          folder to serve (required)\n"
    "  --device PATH       serial device to use (e.g. /dev/ttyUSB0)\n"
    "  --pty               create a pty and print its name\n"
    "  --baud N            speed the link listens at: 1200 2400 4800 9600 19200 38400 (38400)\n"
    "  --loader            first take a raw image at 2400 baud and store it, then run the link\n"
    "  --loader-image FILE where the image goes (DIR/LOADED.BIN)\n"
    "  --faults LIST       drop=P,corrupt=P,seed=N: faults on the line, both directions\n"
    "  --trace FILE        every byte on the line, both directions, time-stamped\n"
    "  --burst             write each frame in one write() instead of paced per character\n"
    "  --help, --version   this text; the version\n"
    "It ends on the quit command or a signal.\n";

// Runs the link software and ends the command once "Q" has been answered and the answer has
// gone out.
class LeaveOnQuit final : public pc::PeerCore {
public:
    explicit LeaveOnQuit(peers::olnk::OlnkPeer& inner) : inner_(inner) {}
    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override { inner_.on_bytes(bytes, now_ms); }
    void on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) override { inner_.on_modem_lines(dtr, rts, now_ms); }
    std::optional<std::int64_t> next_wakeup() const override { return inner_.next_wakeup(); }
    void on_wakeup(std::int64_t now_ms) override { inner_.on_wakeup(now_ms); }
    // "Q" sets the peer's quit flag while its ACK may still be going out, so the flag is looked at
    // only after a drain; finishing earlier could cut the ACK off. The peer goes first because it
    // applies a pending speed change here.
    void on_output_drained(std::int64_t now_ms) override {
        inner_.on_output_drained(now_ms);
        if (inner_.has_quit()) done_ = true;
    }
    bool finished() const override { return done_; }
protected:
    // The peer writes straight to the output given to this wrapper, so its replies do not pass
    // through here.
    void on_attached() override { inner_.attach(out()); }
private:
    peers::olnk::OlnkPeer& inner_;
    bool done_ = false;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "olnk-emu: %s\n%s", message.c_str(), "Try 'olnk-emu --help'.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    pc::host::use_precise_timers();   // each answer goes out as soon as its frame is in
    peers::olnk::OlnkConfig config;
    // Otherwise the peer would keep a copy of each request frame, growing for as long as it runs.
    config.record_requests = false;
    std::string device, trace;
    bool burst = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the next argument whatever it looks like and moves i past it, so "--root --pty"
        // serves a folder named "--pty". False means the command line ended.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("olnk-emu %s\n", SUITE_VERSION);
            return 0;
        } else if (arg == "--root") {
            if (!value(config.root)) return fail("--root needs a folder");
        } else if (arg == "--device") {
            if (!value(device)) return fail("--device needs a path");
        } else if (arg == "--pty") {
            // Shares the variable with --device, so the later of the two options wins.
            device = "pty";
        } else if (arg == "--baud") {
            if (!value(v)) return fail("--baud needs a speed");
            // Compared as text, so "09600" or "9600x" is refused and strtoul below sees only plain
            // digits.
            const std::string_view speeds[] = {"1200", "2400", "4800", "9600", "19200", "38400"};
            bool known = false;
            for (std::string_view s : speeds) known = known || v == s;
            if (!known) return fail("unknown speed '" + v + "'");
            config.baud = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (arg == "--loader") {
            config.loader = true;
        } else if (arg == "--loader-image") {
            if (!value(config.loader_image)) return fail("--loader-image needs a file");
        } else if (arg == "--faults") {
            if (!value(v)) return fail("--faults needs drop=P,corrupt=P,seed=N");
            // Keys left out keep their defaults: "drop=0.1,seed=7" leaves corrupt alone.
            std::optional<pc::FaultSettings> f = peers::olnk::parse_fault_list(v);
            if (!f) return fail("bad fault list '" + v + "'");
            config.faults = *f;
        } else if (arg == "--burst") {
            burst = true;
        } else if (arg == "--trace") {
            if (!value(trace)) return fail("--trace needs a file");
        } else {
            return fail("unknown option '" + std::string(arg) + "'");
        }
    }
    // Checked after the loop so that options may come in any order; an empty --root value also
    // ends here.
    if (config.root.empty()) return fail("--root is required");
    struct stat st {};
    // stat follows links, so the root itself may be a symbolic link to a folder.
    if (::stat(config.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("'" + config.root + "' is not a folder");
    if (device.empty()) return fail("give --device PATH or --pty");

    peers::olnk::OlnkPeer peer(config);
    LeaveOnQuit core(peer);
    // The loader's image comes at 2400 baud; once it is stored, the peer itself sets the line to
    // config.baud.
    return pc::host::run_peer(core, device, trace, config.loader ? 2400 : config.baud, burst);
}
