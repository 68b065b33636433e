#include "pc/host/posix_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "pc/host/device_return.h"
#include "pc/host/serial_device.h"
#include "pc/machine.h"

namespace pc::host {
namespace {

// Received bytes are queued for at most this much line time (bursts of a few KB are always
// taken whole); what arrives beyond it is dropped, as a UART overrun would lose it.
constexpr Micros kInboxLineTime = 3 * kMicrosPerSecond;
constexpr std::size_t kInboxFloor = 4096;
// While the program idles with its next look promised, the device wakes the host only once a
// line feed is in, and not for longer than this without reading what it holds: a stream
// without line ends is still read, and the kernel's line buffer (4095 bytes) never fills.
constexpr Micros kLineWakeHold = 1 * kMicrosPerSecond;
constexpr std::size_t kLineBuffer = 2048;  // bytes that may gather in kLineWakeHold at most
// A pty of our own cannot wait for a line's end: after a read that does not end on a line
// feed, it is left unread for this many character times, so a slow stream costs a wake-up
// every few dozen bytes rather than one each.
constexpr Micros kGatherChars = 64;
// A frame of known length: the device is left unwatched until all but this many of its bytes
// can have come (the program takes those meanwhile), then it wakes the host once they are all
// in: a few wake-ups a frame, the last one with the frame's end. (Leaving it unwatched for
// longer, or a second time, answered later on a loaded machine.)
constexpr std::size_t kWatchLast = 16;
constexpr std::size_t kOutboxLimit = 1 << 20;  // bytes beyond this are refused
constexpr std::size_t kWriteChunk = 4096;      // most bytes one write() takes
// A program that writes and goes on without waiting has what it wrote sent after this long.
constexpr Micros kWriteBound = 2 * kMicrosPerMs;
constexpr Micros kWriteRetry = 2 * kMicrosPerMs;
constexpr Micros kHangupRetry = 500 * kMicrosPerMs;
// Beyond the line time of what is left, how long the end of a run waits for it to leave.
constexpr Micros kDrainMargin = 500 * kMicrosPerMs;

Micros host_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Micros>(ts.tv_sec) * kMicrosPerSecond + ts.tv_nsec / 1000;
}

void sleep_micros(Micros us) {
    timespec ts{static_cast<time_t>(us / kMicrosPerSecond), static_cast<long>((us % kMicrosPerSecond) * 1000)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

}  // namespace

std::unique_ptr<PosixSerial> PosixSerial::open(Machine& machine, const std::string& path, std::string& error,
                                               int* err) {
    auto device = SerialDevice::open(path, error, err);
    if (!device) return nullptr;
    // A UART starts with DTR and RTS low; the program raises them.
    device->set_modem_outputs(false, false);
    // What came in before the program opened the port (an earlier session's tail) is stale.
    tcflush(device->fd(), TCIFLUSH);
    return std::unique_ptr<PosixSerial>(new PosixSerial(machine, std::move(device), true, return_names(path)));
}

std::unique_ptr<PosixSerial> PosixSerial::open_new_pty(Machine& machine, std::string& error) {
    auto device = SerialDevice::create_pty(error);
    if (!device) return nullptr;
    return std::unique_ptr<PosixSerial>(new PosixSerial(machine, std::move(device), false, {}));
}

PosixSerial::PosixSerial(Machine& machine, std::unique_ptr<SerialDevice> device, bool by_path,
                         std::vector<std::string> return_names)
    : machine_(machine), device_(std::move(device)), path_(device_->name()), by_path_(by_path),
      return_names_(std::move(return_names)) {
    last_inputs_ = device_->modem_inputs();
    looked_at_ = machine_.now();
    set_reading(true);
    // What was transmitted is written, and modem inputs are looked at, whenever the program
    // is about to wait.
    flushing_ = machine_.add_idle_hook([this] {
        if (!outbox_.empty() && !retry_event_) flush_output();
        if (device_ && device_->has_modem_lines()) check_modem_inputs();
    });
}

PosixSerial::~PosixSerial() {
    alive_ = false;
    flushing_.reset();
    for (auto* ev : {&deliver_event_, &retry_event_, &reading_event_, &flush_event_, &lost_event_, &look_event_})
        if (*ev) machine_.scheduler().cancel(**ev);
    if (reading_) machine_.remove_waitable(device_->fd());
    // What the program wrote still goes out (bounded); output is never flushed away.
    write_out(kDrainMargin);
}

int PosixSerial::fd() const { return device_ ? device_->fd() : -1; }
const std::string& PosixSerial::path() const { return path_; }

// From a read or write that found the device gone: it is let go from a scheduler event, as
// a waitable's own callback may not remove it.
void PosixSerial::device_lost() {
    if (!alive_ || !device_ || lost_event_) return;
    lost_event_ = machine_.scheduler().schedule_at(machine_.now(), [this] {
        lost_event_.reset();
        lose_device();
    });
}

void PosixSerial::lose_device() {
    if (!device_) return;
    set_reading(false);
    for (auto* ev : {&retry_event_, &flush_event_, &reading_event_})
        if (*ev) machine_.scheduler().cancel(*std::exchange(*ev, std::nullopt));
    outbox_.clear();  // sent into a cable with nothing at its end
    device_.reset();  // closed, and its lock dropped, so it can come back
    last_inputs_ = ModemInputs{};
    if (sink_) sink_->modem_inputs_changed(last_inputs_);
    if (return_names_.empty()) {
        machine_.console().write("Serial device " + path_ +
                                 " has gone away (its other end closed); a pty is not opened again, as its number may "
                                 "next be another terminal's: start again with the new pty's name\n");
        return;
    }
    machine_.console().write(
        "Serial device " + path_ +
        " has gone away (unplugged, or its other end closed); it is opened again when it returns\n");
    look_event_ = machine_.scheduler().schedule_at(machine_.now() + kReturnLookInterval, [this] {
        look_event_.reset();
        look_for_device();
    });
}

void PosixSerial::look_for_device() {
    for (const std::string& name : return_names_) {
        std::string error;
        auto device = SerialDevice::open(name, error);
        if (!device) continue;
        tcflush(device->fd(), TCIFLUSH);
        // The line as the program had set it.
        device->apply(format_);
        device->set_modem_outputs(dtr_, rts_);
        device_ = std::move(device);
        set_reading(true);
        machine_.console().write("Serial device " + path_ + " is back" + (name == path_ ? "" : " as " + name) + "\n");
        last_inputs_ = device_->modem_inputs();
        if (sink_) sink_->modem_inputs_changed(last_inputs_);
        return;
    }
    look_event_ = machine_.scheduler().schedule_at(machine_.now() + kReturnLookInterval, [this] {
        look_event_.reset();
        look_for_device();
    });
}

void PosixSerial::attach(SerialSink* sink) { sink_ = sink; }

void PosixSerial::set_format(const LineFormat& format) {
    if (format == format_) return;
    // Bytes written at the old speed leave at it (the device drains before it changes).
    write_out(kDrainMargin);
    format_ = format;
    if (!device_) return;  // set when it is back
    device_->apply(format);
    waking_at_line_end_ = false;
}

// Characters written close together leave in one write(): they are written when the program
// is about to wait, when a character time has passed, or when a write's worth is waiting.
void PosixSerial::transmit(std::uint8_t byte) {
    if (!device_) return;  // nothing at the cable's end
    if (outbox_.size() < kOutboxLimit) outbox_.push_back(byte);
    if (outbox_.size() >= kWriteChunk) {
        flush_output();
    } else if (!flush_event_ && !retry_event_) {
        // Usually the program waits first (for the line, or for an answer): the idle hook
        // then writes all it has in one write().
        flush_event_ = machine_.scheduler().schedule_at(machine_.now() + std::max(char_time(), kWriteBound), [this] {
            flush_event_.reset();
            flush_output();
        });
    }
}

Micros PosixSerial::char_time() const { return std::max<Micros>(format_.char_time(), 1); }

// Writes the outbox, waiting for the device as needed: at most its line time plus `bound`,
// and never longer than `bound` without progress (a pty whose reader has stopped reading).
void PosixSerial::write_out(Micros bound) {
    if (!device_) return;
    const Micros deadline = host_now() + static_cast<Micros>(outbox_.size()) * char_time() + bound;
    Micros stalled_at = host_now() + bound;
    for (;;) {
        const std::size_t before = outbox_.size();
        flush_output();
        const Micros now = host_now();
        if (outbox_.size() < before) stalled_at = now + bound;
        const Micros left = std::min(deadline, stalled_at) - now;
        if (outbox_.empty() || left <= 0 || !device_) return;
        pollfd p{device_->fd(), POLLOUT, 0};
        poll(&p, 1, static_cast<int>(std::min<Micros>(left / kMicrosPerMs + 1, 10)));
    }
}

// On a tty, waits until the kernel has sent what it holds (tcdrain, bounded by the line time
// of what is left plus a margin). A pty reports nothing held: its reader has it.
void PosixSerial::wait_sent() {
    if (!device_) return;
    int queued = 0;
    if (ioctl(device_->fd(), TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    const Micros deadline = host_now() + static_cast<Micros>(queued) * char_time() + kDrainMargin;
    while (host_now() < deadline) {
        if (ioctl(device_->fd(), TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        sleep_micros(std::clamp<Micros>(queued * char_time(), 1000, 20 * kMicrosPerMs));
    }
}

void PosixSerial::finish() {
    write_out(kDrainMargin);
    wait_sent();
}

void PosixSerial::set_modem_outputs(bool dtr, bool rts) {
    dtr_ = dtr;
    rts_ = rts;
    if (device_) device_->set_modem_outputs(dtr, rts);
}

ModemInputs PosixSerial::modem_inputs() const {
    last_inputs_ = device_ ? device_->modem_inputs() : ModemInputs{};
    return last_inputs_;
}

void PosixSerial::check_modem_inputs() const {
    if (!device_) return;
    ModemInputs now = device_->modem_inputs();
    if (now == last_inputs_) return;
    last_inputs_ = now;
    if (sink_) sink_->modem_inputs_changed(now);
}

void PosixSerial::flush_output() {
    if (flush_event_) machine_.scheduler().cancel(*std::exchange(flush_event_, std::nullopt));
    if (!device_) {
        outbox_.clear();
        return;
    }
    while (!outbox_.empty()) {
        std::uint8_t chunk[kWriteChunk];
        std::size_t n = 0;
        for (auto it = outbox_.begin(); it != outbox_.end() && n < sizeof chunk; ++it) chunk[n++] = *it;
        ssize_t w = ::write(device_->fd(), chunk, n);
        if (w > 0) {
            outbox_.erase(outbox_.begin(), outbox_.begin() + w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && by_path_) {  // the device has gone
            outbox_.clear();
            device_lost();
            return;
        }
        break;  // the kernel is full (EAGAIN) or the far side is gone: try again later
    }
    if (!outbox_.empty() && !retry_event_) {
        retry_event_ = machine_.scheduler().schedule_at(machine_.now() + kWriteRetry, [this] {
            retry_event_.reset();
            flush_output();
        });
    }
}

// Waitables are only added or removed from scheduler events or outside idle(), never from a
// waitable's own callback.
void PosixSerial::set_reading(bool on) {
    if (on == reading_) return;
    reading_ = on;
    if (on) {
        HostWaitable w{device_->fd(), POLLIN, [this](short revents) { on_ready(revents); }};
        w.prepare = [this](bool promised) { return prepare_wait(promised); };
        machine_.add_waitable(std::move(w));
    } else {
        machine_.remove_waitable(device_->fd());
    }
}

bool PosixSerial::wake_at_line_end() const {
    return device_->can_wake_at_line_end() && static_cast<Micros>(kLineBuffer) * char_time() >= kLineWakeHold;
}

// Before each wait: how the device is to wake the host, and until when it is not watched.
Micros PosixSerial::prepare_wait(bool promised) {
    const std::size_t expected = std::exchange(expected_, 0);
    if (!device_ || !reading_) return 0;
    using Wake = SerialDevice::Wake;
    const Micros now = machine_.now();
    const bool own_pty = device_->is_pty_master();
    if (!promised) {
        waking_at_line_end_ = false;
        if (!own_pty) device_->wake_at(Wake::EveryByte);
        return 0;
    }
    if (expected > 0) {
        // What the device already holds counts as in (it is due at once).
        if (waking_at_line_end_) device_->wake_at(Wake::EveryByte);
        waking_at_line_end_ = false;
        if (read_all() && by_path_) device_lost();
        if (!inbox_.empty()) start_delivery();
        if (expected <= inbox_.size()) return 0;
        const std::size_t need = expected - inbox_.size();
        if (!own_pty) device_->wake_at(Wake::Count, static_cast<int>(std::min<std::size_t>(need, 255)));
        if (need <= kWatchLast) return 0;
        return now + static_cast<Micros>(need - kWatchLast) * char_time();
    }
    if (!own_pty && wake_at_line_end()) {
        if (waking_at_line_end_ && now - line_wake_since_ >= kLineWakeHold) {
            // A line without its end yet: what there is of it is read now.
            device_->wake_at(Wake::EveryByte);
            waking_at_line_end_ = false;
            if (read_all() && by_path_) device_lost();
            start_delivery();
        }
        if (!waking_at_line_end_ && device_->wake_at(Wake::LineEnd)) {
            waking_at_line_end_ = true;
            line_wake_since_ = now;
        }
        return 0;
    }
    // Only the time can gather: unless the last read ended a line, the device is left
    // unread for a while after it.
    if (!own_pty) device_->wake_at(Wake::EveryByte);
    return read_ended_line_ ? 0 : gather_until_;
}

bool PosixSerial::read_all() {
    bool hung_up = false;
    // Always read what the kernel has, so a flood never leaves stale bytes there; all of it
    // is one chunk on the line's timeline (a pty hands it over 64 bytes a read()).
    std::vector<std::uint8_t> got;
    for (;;) {
        std::uint8_t buf[4096];
        ssize_t n = ::read(device_->fd(), buf, sizeof buf);
        if (n > 0) {
            got.insert(got.end(), buf, buf + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && errno != EAGAIN)) hung_up = true;
        break;
    }
    take_input(got.data(), got.size(), waking_at_line_end_);
    looked_at_ = machine_.now();
    if (!got.empty()) {
        read_ended_line_ = got.back() == '\n';
        gather_until_ = looked_at_ + kGatherChars * char_time();
    }
    return hung_up;
}

void PosixSerial::on_ready(short revents) {
    bool hung_up = false;
    // A device that wakes at a line's end hands over the whole lines it holds (a read()
    // each); the start of the next one stays there until its own end.
    if (revents & (POLLIN | POLLHUP | POLLERR)) hung_up = read_all();
    start_delivery();
    if (hung_up && by_path_) {
        device_lost();
        return;
    }
    // No program on the far side of a pty made here: stop polling for a while rather than
    // spin on a descriptor that stays ready.
    if (hung_up && !reading_event_) {
        Micros resume_at = machine_.now() + kHangupRetry;
        reading_event_ = machine_.scheduler().schedule_at(machine_.now(), [this, resume_at] {
            set_reading(false);
            reading_event_ = machine_.scheduler().schedule_at(resume_at, [this] {
                reading_event_.reset();
                set_reading(true);
            });
        });
    }
}

std::size_t PosixSerial::inbox_limit() const {
    return std::max<std::size_t>(kInboxFloor, static_cast<std::size_t>(kInboxLineTime / char_time()));
}

// A chunk read from the device came in on the line since the read before it took all there
// was (looked_at_): its bytes are put on the line's timeline a character time apart, the last
// arriving now, but none before that read nor before the byte ahead of it was due (so a burst
// faster than the line is still handed over at the line's pace). Bytes that the far
// end wrote faster than the line carries them are so still handed over at the line's pace.
void PosixSerial::take_input(const std::uint8_t* bytes, std::size_t count, bool line_end) {
    if (count == 0) return;
    const Micros ct = char_time();
    if (inbox_.empty()) {
        Micros start = machine_.now() - static_cast<Micros>(count - 1) * ct;
        // Lines a device woke the host for have all come by now (their starts may have been
        // there at the read before, and the lines before may have been counted late, as a
        // USB adapter hands a line's end over a while after it came): all are due at once.
        if (!line_end) {
            start = std::max(start, looked_at_);
            if (last_due_) start = std::max(start, *last_due_ + ct);
        }
        next_due_ = start;
    }
    const std::size_t limit = inbox_limit();
    const std::size_t room = inbox_.size() < limit ? limit - inbox_.size() : 0;
    const std::size_t kept = std::min(count, room);
    inbox_.insert(inbox_.end(), bytes, bytes + kept);
    if (kept < count) {
        dropped_ += count - kept;
        if (sink_) sink_->line_dropped(count - kept);
    }
}

void PosixSerial::receiver_emptied() { start_delivery(); }

void PosixSerial::discard_input() {
    if (device_) tcflush(device_->fd(), TCIFLUSH);
    inbox_.clear();
    if (deliver_event_) machine_.scheduler().cancel(*deliver_event_);
    deliver_event_.reset();
}

// Bytes reach the sink on the line's timeline, one character time apart. One that is due
// while the sink still holds an unread byte waits for the read, so a host that wakes late
// never overruns the UART; bytes that are overdue follow each read at once and catch up.
void PosixSerial::start_delivery() {
    if (deliver_event_ || inbox_.empty()) return;
    if (sink_ && sink_->holds_unread()) return;  // receiver_emptied() comes back here
    // A byte in hand may wait until the last one in hand is due: a program that has promised
    // its next look takes them together.
    const Micros at = std::max(machine_.now(), next_due_);
    const Micros last = next_due_ + static_cast<Micros>(inbox_.size() - 1) * char_time();
    deliver_event_ = machine_.scheduler().schedule_at(
        at,
        [this] {
        deliver_event_.reset();
        deliver_next();
        },
        std::max<Micros>(last - at, 0));
}

void PosixSerial::deliver_next() {
    if (inbox_.empty()) return;
    if (sink_ && sink_->holds_unread()) return;
    if (delivery_stall_ > 0) sleep_micros(delivery_stall_);
    const std::uint8_t b = inbox_.front();
    inbox_.pop_front();
    last_due_ = next_due_;
    next_due_ += char_time();
    if (sink_) sink_->receive_byte(b, false);
    start_delivery();
}

}  // namespace pc::host
