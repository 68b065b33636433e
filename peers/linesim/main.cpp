// line-sim: a relay between two ptys that behaves like a cable at a given speed.
//   line-sim --baud=N [--latency-ms=L] [--chunk-ms=C] [--drop=P] [--corrupt=P] [--seed=S]
// Prints the two ptys' names ("A <path>" and "B <path>") and relays bytes each way, each byte
// taking 10 bit times, until SIGINT or SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "pc/host/option_table.h"
#include "pc/host/serial_device.h"
#include "pc/host/signals.h"
#include "pc/host/timer_slack.h"
#include "peers/linesim/line_model.h"
#include "suite_version.h"

namespace {

using peers::linesim::LineDirection;
using peers::linesim::LineSettings;

constexpr std::size_t kMaxInFlight = 4096;  // read no further ahead than this per direction

// The whole text has to be a number: empty text, a leading space or plus sign, an overflow, or a
// minus sign for an unsigned T all fail. With "12x" the result is false although `out` already
// holds 12, so callers look at the result first.
template <class T>
bool parse_number(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// Each `take` stores a value through a reference and returns an empty string, or returns the
// message for a refused value. The three arguments must therefore outlive the table; main declares
// them before it.
pc::host::OptionTable option_table(LineSettings& s, bool& have_baud, std::string& line_ends) {
    using pc::host::OptionEntry;
    pc::host::OptionTable t;
    t.program = "line-sim";
    t.version = SUITE_VERSION;
    t.usage = "--baud=N [--latency-ms=L] [--chunk-ms=C] [--drop=P] [--corrupt=P] [--seed=S]";
    t.summary =
        "Creates two ptys, prints their names (\"A <path>\", \"B <path>\") and relays bytes between them as a cable "
        "at N baud would (10 bits a byte), L ms later, losing a byte with chance P (--drop) or flipping one of its "
        "bits (--corrupt); --seed makes the faults repeat. Runs until SIGINT or SIGTERM.";
    auto& v = t.entries;
    // A whole number from `low` to `high`, kept as `scale` times itself.
    const auto number = [&v](const char* name, const char* value_name, std::string help, std::string def,
                             std::int64_t low, std::int64_t high, std::int64_t scale, auto& into) {
        OptionEntry e{name, value_name, std::move(help), std::move(def)};
        // `into` refers to the caller's setting, while the limits and scale are copied because
        // they end with this call. The range is tested before scaling: --latency-ms=20 is stored
        // as 20 * 1000 = 20000 us.
        e.take = [&into, low, high, scale](const std::string& value) -> std::string {
            std::int64_t n = 0;
            if (!parse_number(value, n) || n < low || n > high)
                return "bad value '" + value + "' (expected a whole number from " + std::to_string(low) + " to " +
                       std::to_string(high) + ")";
            into = static_cast<std::remove_reference_t<decltype(into)>>(n * scale);
            return "";
        };
        v.push_back(std::move(e));
        // Points into the vector, so it is good only until the next push_back; callers use it at
        // once to set `details`.
        return &v.back();
    };
    OptionEntry baud{"baud", "N", "speed of the cable (required)"};
    baud.choices = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    baud.take = [&s, &have_baud](const std::string& value) -> std::string {
        std::uint32_t n = 0;
        // The lower limit also keeps zero away from LineDirection, which divides by the speed. A
        // character lasts 200 ms at 50 baud and 2500 ns at 4000000.
        if (!parse_number(value, n) || n < 50 || n > 4000000)
            return "bad value '" + value + "' (expected a speed from 50 to 4000000)";
        s.baud = n;
        // LineSettings starts at 9600, so the speed itself cannot show whether the option was
        // given.
        have_baud = true;
        return "";
    };
    v.push_back(std::move(baud));
    number("latency-ms", "L", "delay of every byte, in milliseconds", "0", 0, 60000, 1000, s.latency_us);
    number("chunk-ms", "C", "hand bytes over only every C ms, as a USB adapter does", "0", 0, 1000, 1000, s.chunk_us)
        ->details =
        "Hand the bytes that have come in over only every _C_ milliseconds, as a USB serial adapter's "
        "latency timer does (default 0: each byte as it arrives).";
    const auto rate = [&v](const char* name, std::string help, double& into) {
        OptionEntry e{name, "P", std::move(help), "0"};
        e.take = [&into](const std::string& value) -> std::string {
            char* end = nullptr;
            // Empty text is caught before `end` is compared, since strtod has not set it then. The
            // negated range test also refuses NaN, for which both comparisons are false.
            const double x = value.empty() ? -1 : std::strtod(value.c_str(), &end);
            if (value.empty() || end != value.c_str() + value.size() || !(x >= 0.0 && x <= 1.0))
                return "bad value '" + value + "' (expected a chance from 0 to 1)";
            into = x;
            return "";
        };
        v.push_back(std::move(e));
    };
    rate("drop", "chance that a byte is lost (0 to 1)", s.drop);
    rate("corrupt", "chance that one bit of a byte is flipped (0 to 1)", s.corrupt);
    OptionEntry seed{"seed", "S", "makes the faults repeat from run to run", "1"};
    seed.take = [&s](const std::string& value) -> std::string {
        // Goes straight into the unsigned seed. LineDirection doubles it and adds its stream
        // number, so seed 1 gives generators seeded 2 and 3: the two directions draw different
        // faults, and no small seed shares a generator with its neighbour.
        if (!parse_number(value, s.seed)) return "bad value '" + value + "' (expected a whole number)";
        return "";
    };
    v.push_back(std::move(seed));
    OptionEntry ends{"line-ends", "FILE", "log when each line feed is handed over (for latency measurements)", ""};
    ends.details =
        "Write a line to _FILE_ each time a line feed is handed over: the side it went to (A or B) and the "
        "time, in microseconds of the monotonic clock (CLOCK_MONOTONIC), so a measurement can tell how "
        "long a program took to show a line it received.";
    ends.take = [&line_ends](const std::string& value) -> std::string {
        if (value.empty()) return "needs a file name";
        line_ends = value;
        return "";
    };
    v.push_back(std::move(ends));
    return t;
}

// The one clock for sending, arrivals and the --line-ends log. Arrival times are compared with it,
// so another clock, or one that can be set back, would upset the pacing.
std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One side: the pty master we relay through, its slave held open so the line stays up while
// the program on it closes and reopens it, and the bytes waiting to be written to it.
struct Side {
    // -1 means not open; the closing loop in main skips it.
    int master = -1;
    int held_slave = -1;
    std::string name;
    std::deque<std::uint8_t> to_write;
};

// On false, `error` holds the message main prints before it exits.
bool open_side(Side& side, std::string& error) {
    auto pty = pc::host::open_pty(error);
    if (!pty) return false;
    side.master = pty->master_fd;
    side.name = pty->slave_name;
    // O_NOCTTY keeps the pty from becoming this process's controlling terminal.
    side.held_slave = ::open(side.name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (side.held_slave < 0) {
        error = "cannot open " + side.name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Reads what the program on `from` wrote and puts it on the line.
void take_input(Side& from, LineDirection& line) {
    std::array<std::uint8_t, 512> buf{};
    // The inner min keeps the unsigned subtraction from wrapping. With 4000 bytes in flight, at
    // most 96 are read now and the rest wait in the pty for a later round.
    const std::size_t room = kMaxInFlight - std::min(kMaxInFlight, line.in_flight());
    if (room == 0) return;
    const ssize_t n = ::read(from.master, buf.data(), std::min(buf.size(), room));
    if (n > 0) line.send(std::span(buf.data(), static_cast<std::size_t>(n)), now_us());
}

// Copies up to 512 bytes at a time because a deque is not contiguous, and removes only as many as
// write() took, so a short write loses nothing and keeps the order.
void flush_output(Side& to) {
    while (!to.to_write.empty()) {
        std::array<std::uint8_t, 512> buf{};
        std::size_t n = 0;
        for (; n < buf.size() && n < to.to_write.size(); ++n) buf[n] = to.to_write[n];
        const ssize_t w = ::write(to.master, buf.data(), n);
        if (w <= 0) return;  // full (or the far program has not opened it): try later
        to.to_write.erase(to.to_write.begin(), to.to_write.begin() + w);
    }
}

}  // namespace

int main(int argc, char** argv) {
    pc::host::use_precise_timers();  // a character is due to the microsecond
    std::string error;
    LineSettings settings;
    bool have_baud = false;
    std::string line_ends_path;
    const pc::host::OptionTable table = option_table(settings, have_baud, line_ends_path);
    // A value here means the command line has already settled the outcome, and it is the exit
    // status.
    if (const std::optional<int> done = pc::host::run_command_line(table, argc, argv)) return *done;
    if (!have_baud) return pc::host::usage_error(table, "--baud=N is required");
    // A unique_ptr does not call its deleter on null, so without --line-ends nothing is closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> line_ends(nullptr, &std::fclose);
    if (!line_ends_path.empty()) {
        line_ends.reset(std::fopen(line_ends_path.c_str(), "w"));
        if (!line_ends) {
            std::fprintf(stderr, "line-sim: %s: %s\n", line_ends_path.c_str(), std::strerror(errno));
            return 1;
        }
    }

    // Set up before the names are printed, so a caller that signals as soon as it has read them
    // still gets the orderly end with the counts.
    pc::host::SignalPipe signals({SIGINT, SIGTERM, SIGHUP});
    std::array<Side, 2> sides;
    for (Side& s : sides) {
        if (!open_side(s, error)) {
            std::fprintf(stderr, "line-sim: %s\n", error.c_str());
            return 1;
        }
    }
    // a_to_b carries what the program on A writes to B, and b_to_a the other way.
    std::array<LineDirection, 2> lines{LineDirection(settings, 0), LineDirection(settings, 1)};
    std::printf("A %s\nB %s\n", sides[0].name.c_str(), sides[1].name.c_str());
    // Into a pipe stdout is fully buffered, and a script waiting for the names would otherwise see
    // nothing while the relay runs.
    std::fflush(stdout);

    bool running = true;
    while (running) {
        // One reading serves both directions and the wait computed below.
        const std::int64_t now = now_us();
        for (int d = 0; d < 2; ++d) {
            const std::vector<std::uint8_t> got = lines[d].arrived(now);
            // Direction d reads from side d and delivers to the other: 0 is A to B, 1 is B to A.
            Side& to = sides[1 - d];
            to.to_write.insert(to.to_write.end(), got.begin(), got.end());
            // Called even when nothing new arrived, to retry what an earlier write left behind.
            flush_output(to);
            if (line_ends && std::find(got.begin(), got.end(), '\n') != got.end()) {
                for (std::uint8_t b : got)
                    if (b == '\n')
                        std::fprintf(line_ends.get(), "%c %lld\n", d == 0 ? 'B' : 'A',
                                     static_cast<long long>(now_us()));
                // Lets a measuring program read the entry while the relay is still running.
                std::fflush(line_ends.get());
            }
        }

        // Sleep to the microsecond: a whole-millisecond poll would hold every arrival back.
        std::int64_t timeout_us = -1;
        for (const LineDirection& l : lines) {
            if (const auto at = l.next_arrival()) {
                // An overdue byte gives 0, so ppoll returns at once. A wait above one second is
                // cut to one second, and the next round works out the remainder.
                const std::int64_t wait = std::clamp<std::int64_t>(*at - now, 0, 1000000);
                timeout_us = timeout_us < 0 ? wait : std::min(timeout_us, wait);
            }
        }
        // The ptys are polled for input only, so nothing reports that a full one has room again;
        // waiting output is retried every 10 ms instead.
        for (const Side& s : sides)
            if (!s.to_write.empty()) timeout_us = timeout_us < 0 ? 10000 : std::min<std::int64_t>(timeout_us, 10000);

        std::array<pollfd, 3> fds{};
        for (int d = 0; d < 2; ++d) {
            fds[d].fd = sides[d].master;
            // With a full queue take_input reads nothing, so asking for POLLIN would make ppoll
            // return at once, over and over. The next arrival's timeout wakes the loop and makes
            // room.
            fds[d].events = lines[d].in_flight() < kMaxInFlight ? POLLIN : 0;
        }
        fds[2].fd = signals.read_fd();
        fds[2].events = POLLIN;
        // 250 us becomes 0 s and 250000 ns. When nothing is due `timeout_us` is -1 and this value
        // goes unused: ppoll gets a null pointer and waits for a descriptor.
        const timespec ts{static_cast<time_t>(timeout_us / 1000000), static_cast<long>(timeout_us % 1000000) * 1000};
        // An interrupted call goes on below with `revents` still zero from the initialisation, so
        // the round does no reading.
        if (::ppoll(fds.data(), fds.size(), timeout_us < 0 ? nullptr : &ts, nullptr) < 0 && errno != EINTR) break;
        for (int d = 0; d < 2; ++d)
            if (fds[d].revents & POLLIN) take_input(sides[d], lines[d]);
        if (fds[2].revents & POLLIN) {
            // Ends the loop after this round; bytes still on the line or waiting to be written are
            // not delivered.
            for (int sig : signals.take())
                if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) running = false;
        }
    }

    // Goes to stderr, so stdout carries just the two names. The byte count is of those put on the
    // line, dropped and corrupted ones included.
    for (int d = 0; d < 2; ++d) {
        const auto& c = lines[d].counters();
        std::fprintf(stderr, "line-sim: %s: %llu bytes, %llu dropped, %llu corrupted\n", d == 0 ? "A->B" : "B->A",
                     static_cast<unsigned long long>(c.sent), static_cast<unsigned long long>(c.dropped),
                     static_cast<unsigned long long>(c.corrupted));
    }
    for (Side& s : sides) {
        if (s.held_slave >= 0) ::close(s.held_slave);
        if (s.master >= 0) ::close(s.master);
    }
    return 0;
}
