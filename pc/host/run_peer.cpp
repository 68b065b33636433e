// A peer as its own command: a poll() loop on a tty or pty with the host clock, no Machine.
#include "pc/host/run_peer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "pc/host/pty_open_watch.h"
#include "pc/host/serial_device.h"
#include "pc/host/signals.h"
#include "pc/host/trace_files.h"
#include "pc/trace.h"

namespace pc::host {
namespace {

constexpr Micros kModemPoll = 20 * kMicrosPerMs;  // how often modem inputs are looked at
constexpr Micros kSendAhead = 4 * kMicrosPerMs;   // bytes due this soon go out together
// Caps the sleep when nothing is due, so the loop comes round at least once a second.
constexpr Micros kMaxSleep = kMicrosPerSecond;

// The device as a serial endpoint, so the trace can sit in between as it does in a Machine.
class DeviceLine final : public SerialEndpoint {
public:
    explicit DeviceLine(SerialDevice& dev) : dev_(dev) {}
    void attach(SerialSink* sink) override { sink_ = sink; }
    void set_format(const LineFormat& format) override {
        // Bytes already transmitted are offered to the device before the format changes; what it
        // does not take stays in out_ and follows later.
        flush();
        dev_.apply(format);
    }
    void transmit(std::uint8_t byte) override { out_.push_back(byte); }
    void set_modem_outputs(bool dtr, bool rts) override { dev_.set_modem_outputs(dtr, rts); }
    ModemInputs modem_inputs() const override { return dev_.modem_inputs(); }

    void deliver(std::uint8_t byte) {
        if (sink_) sink_->receive_byte(byte, false);
    }
    // Writes what it can without blocking, as few write()s as the kernel takes.
    void flush() {
        // The deque is not contiguous, so each write() gets a copied chunk and only the bytes
        // taken are erased. With 10000 queued, 8192 are offered; if the kernel takes 4096, 5904
        // remain and the loop tries again. EINTR retries, while a full device or an error leaves
        // the rest for a later call.
        while (!out_.empty()) {
            std::uint8_t chunk[8192];
            std::size_t n = 0;
            for (auto it = out_.begin(); it != out_.end() && n < sizeof chunk; ++it) chunk[n++] = *it;
            ssize_t w = ::write(dev_.fd(), chunk, n);
            if (w > 0) {
                out_.erase(out_.begin(), out_.begin() + w);
            } else if (!(w < 0 && errno == EINTR)) {
                break;
            }
        }
    }
    bool backlog() const { return !out_.empty(); }

private:
    SerialDevice& dev_;
    SerialSink* sink_ = nullptr;
    std::deque<std::uint8_t> out_;
};

class PeerLoop final : public PeerOutput, public SerialSink {
public:
    PeerLoop(SerialDevice& dev, SerialEndpoint& line, DeviceLine& raw, PeerCore& core, std::uint32_t baud,
             PtyOpenWatch* opens, bool burst)
        : dev_(dev), line_(line), raw_(raw), core_(core), opens_(opens), burst_(burst) {
        format_.baud = baud;
        line_.attach(this);
        line_.set_format(format_);
    }
    ~PeerLoop() override { line_.attach(nullptr); }

    void write(std::span<const std::uint8_t> bytes) override {
        queue_.insert(queue_.end(), bytes.begin(), bytes.end());
    }
    std::size_t pending() const override { return queue_.size(); }
    void set_modem_outputs(bool dtr, bool rts) override { line_.set_modem_outputs(dtr, rts); }
    void set_format(const LineFormat& format) override {
        format_ = format;
        line_.set_format(format);
    }
    void receive_byte(std::uint8_t byte, bool) override { received_.push_back(byte); }
    void modem_inputs_changed(ModemInputs) override {}

    int run(SignalPipe& signals) {
        core_.attach(*this);
        ModemInputs lines = line_.modem_inputs();
        if (opens_) lines.dsr = opens_->opened();  // on our pty: the far end's DTR is its open
        core_.on_modem_lines(lines.dsr, lines.cts, ms());
        Micros next_send = clock_.now();
        Micros next_modem_check = clock_.now() + kModemPoll;
        bool was_sending = false;
        for (;;) {
            Micros now = clock_.now();
            // Output, paced at the line's speed; in burst mode all that is queued (a whole frame
            // or sentence) goes in one write, and the line time is still counted.
            if (queue_.empty()) next_send = std::max(next_send, now);
            while (!queue_.empty() && (burst_ || next_send <= now + kSendAhead)) {
                std::uint8_t b = queue_.front();
                queue_.pop_front();
                line_.transmit(b);
                next_send += std::max<Micros>(format_.char_time(), 1);
                was_sending = true;
            }
            raw_.flush();
            if (core_.finished() && queue_.empty() && !was_sending && !raw_.backlog()) return 0;
            if (was_sending && queue_.empty() && next_send <= now) {
                was_sending = false;
                core_.on_output_drained(ms());
                continue;
            }
            if (auto wake = core_.next_wakeup(); wake && *wake * kMicrosPerMs <= now) {
                core_.on_wakeup(ms());
                continue;
            }
            if (dev_.has_modem_lines() && now >= next_modem_check) {
                next_modem_check = now + kModemPoll;
                ModemInputs in = line_.modem_inputs();
                if (!(in == lines)) {
                    lines = in;
                    core_.on_modem_lines(in.dsr, in.cts, ms());
                    continue;
                }
            }

            Micros until = now + kMaxSleep;
            if (!queue_.empty() || was_sending) until = std::min(until, next_send);
            if (auto wake = core_.next_wakeup()) until = std::min(until, *wake * kMicrosPerMs);
            if (dev_.has_modem_lines()) until = std::min(until, next_modem_check);
            Micros wait = std::max<Micros>(until - now, 0);
            timespec ts{static_cast<time_t>(wait / kMicrosPerSecond),
                        static_cast<long>((wait % kMicrosPerSecond) * 1000)};
            pollfd fds[3] = {{dev_.fd(), static_cast<short>(POLLIN | (raw_.backlog() ? POLLOUT : 0)), 0},
                             {signals.read_fd(), POLLIN, 0},
                             {opens_ ? opens_->fd() : -1, POLLIN, 0}};
            int ready = ppoll(fds, 3, &ts, nullptr);
            if (ready < 0 && errno != EINTR) {
                std::fprintf(stderr, "%s: %s\n", dev_.name().c_str(), std::strerror(errno));
                return 1;
            }
            if (ready <= 0) continue;
            if (fds[1].revents) {
                for (int sig : signals.take())
                    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) return 0;
            }
            if (fds[2].revents) {
                // Opens and closes first, and what they set in motion, before the bytes that follow.
                opens_->update([&](bool opened) {
                    lines.dsr = opened;
                    core_.on_modem_lines(lines.dsr, lines.cts, ms());
                });
                continue;
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (!read_input()) {
                    std::fprintf(stderr, "%s: the other end closed the line\n", dev_.name().c_str());
                    return 0;
                }
            }
        }
    }

private:
    std::int64_t ms() const { return clock_.now() / kMicrosPerMs; }

    // False when the line is gone.
    bool read_input() {
        bool gone = false;
        // Reads until EAGAIN, so the descriptor must be non-blocking. End of file or another error
        // marks the line gone, but bytes read before it are still passed to the core below.
        for (;;) {
            std::uint8_t buf[4096];
            ssize_t n = ::read(dev_.fd(), buf, sizeof buf);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) raw_.deliver(buf[i]);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno != EAGAIN) gone = true;
            break;
        }
        if (!received_.empty()) {
            std::vector<std::uint8_t> bytes;
            // Empties received_ before the core is called, so the core works on a batch of its
            // own.
            bytes.swap(received_);
            core_.on_bytes(bytes, ms());
        }
        return !gone;
    }

    SerialDevice& dev_;
    SerialEndpoint& line_;
    DeviceLine& raw_;
    PeerCore& core_;
    PtyOpenWatch* opens_;
    const bool burst_;
    HostClock clock_;
    LineFormat format_{};
    std::deque<std::uint8_t> queue_;
    std::vector<std::uint8_t> received_;
};

}  // namespace

int run_peer(PeerCore& core, const std::string& device, const PeerTrace& trace, std::uint32_t baud, bool burst) {
    SignalPipe signals({SIGINT, SIGTERM, SIGHUP});
    std::string error;
    std::unique_ptr<SerialDevice> dev =
        device == "pty" ? SerialDevice::create_pty(error) : SerialDevice::open(device, error);
    if (!dev) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // The pty's name comes first on the output, before a trace that goes there too.
    if (device == "pty") {
        std::printf("%s\n", dev->name().c_str());
        std::fflush(stdout);
    }
    std::optional<TraceFiles> traces = TraceFiles::open(trace.file, trace.bytes_file, trace.form, trace.header, error);
    if (!traces) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    HostClock clock;
    DeviceLine raw(*dev);
    std::vector<std::unique_ptr<TracingEndpoint>> tracing = traces->wrap(raw, clock, "LINE");
    SerialEndpoint* line = tracing.empty() ? static_cast<SerialEndpoint*>(&raw) : tracing.back().get();
    // A pty of our own has no modem lines: its opens and closes stand for the far end's DTR.
    std::unique_ptr<PtyOpenWatch> opens = dev->is_pty_master() ? PtyOpenWatch::create(dev->name()) : nullptr;
    int status = 0;
    {
        PeerLoop loop(*dev, *line, raw, core, baud, opens.get(), burst);
        status = loop.run(signals);
        // What is queued still goes out; output is never flushed away.
        for (int i = 0; i < 100 && raw.backlog(); ++i) {
            raw.flush();
            pollfd p{dev->fd(), POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
    return status;
}

}  // namespace pc::host
