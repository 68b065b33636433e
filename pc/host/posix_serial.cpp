#include "pc/host/posix_serial.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "pc/host/serial_device.h"
#include "pc/machine.h"

namespace pc::host {
namespace {

constexpr std::size_t kInboxLimit = 1 << 20;    // stop reading the kernel beyond this
constexpr std::size_t kOutboxLimit = 1 << 20;   // bytes beyond this are refused
constexpr Micros kWriteRetry = 2 * kMicrosPerMs;
constexpr Micros kHangupRetry = 500 * kMicrosPerMs;
constexpr int kCloseFlushMs = 1000;

}  // namespace

std::unique_ptr<PosixSerial> PosixSerial::open(Machine& machine, const std::string& path, std::string& error,
                                               int* err) {
    auto device = SerialDevice::open(path, error, err);
    if (!device) return nullptr;
    // A UART starts with DTR and RTS low; the program raises them.
    device->set_modem_outputs(false, false);
    return std::unique_ptr<PosixSerial>(new PosixSerial(machine, std::move(device)));
}

std::unique_ptr<PosixSerial> PosixSerial::open_new_pty(Machine& machine, std::string& error) {
    auto device = SerialDevice::create_pty(error);
    if (!device) return nullptr;
    return std::unique_ptr<PosixSerial>(new PosixSerial(machine, std::move(device)));
}

PosixSerial::PosixSerial(Machine& machine, std::unique_ptr<SerialDevice> device)
    : machine_(machine), device_(std::move(device)), alive_(std::make_shared<bool>(true)) {
    last_inputs_ = device_->modem_inputs();
    set_reading(true);
    if (device_->has_modem_lines()) {
        // Modem inputs are looked at whenever the program is about to wait.
        std::weak_ptr<bool> alive = alive_;
        machine_.add_idle_hook([alive, this] {
            if (auto a = alive.lock(); a && *a) check_modem_inputs();
        });
    }
}

PosixSerial::~PosixSerial() {
    *alive_ = false;
    for (auto* ev : {&deliver_event_, &retry_event_, &reading_event_})
        if (*ev) machine_.scheduler().cancel(**ev);
    if (reading_) machine_.remove_waitable(device_->fd());
    // What the program wrote still goes out (bounded); output is never flushed away.
    for (int waited = 0; !outbox_.empty() && waited < kCloseFlushMs; waited += 10) {
        flush_output();
        if (outbox_.empty()) break;
        pollfd p{device_->fd(), POLLOUT, 0};
        poll(&p, 1, 10);
    }
}

int PosixSerial::fd() const { return device_->fd(); }
const std::string& PosixSerial::path() const { return device_->name(); }

void PosixSerial::attach(SerialSink* sink) { sink_ = sink; }

void PosixSerial::set_format(const LineFormat& format) {
    if (format == format_) return;
    flush_output();
    format_ = format;
    device_->apply(format);
}

void PosixSerial::transmit(std::uint8_t byte) {
    if (outbox_.size() < kOutboxLimit) outbox_.push_back(byte);
    flush_output();
}

void PosixSerial::set_modem_outputs(bool dtr, bool rts) { device_->set_modem_outputs(dtr, rts); }

ModemInputs PosixSerial::modem_inputs() const {
    last_inputs_ = device_->modem_inputs();
    return last_inputs_;
}

void PosixSerial::check_modem_inputs() const {
    ModemInputs now = device_->modem_inputs();
    if (now == last_inputs_) return;
    last_inputs_ = now;
    if (sink_) sink_->modem_inputs_changed(now);
}

void PosixSerial::flush_output() {
    while (!outbox_.empty()) {
        std::uint8_t chunk[512];
        std::size_t n = 0;
        for (auto it = outbox_.begin(); it != outbox_.end() && n < sizeof chunk; ++it) chunk[n++] = *it;
        ssize_t w = ::write(device_->fd(), chunk, n);
        if (w > 0) {
            outbox_.erase(outbox_.begin(), outbox_.begin() + w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        break;   // the kernel is full (EAGAIN) or the far side is gone: try again later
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
        machine_.add_waitable(HostWaitable{device_->fd(), POLLIN, [this](short revents) { on_ready(revents); }});
    } else {
        machine_.remove_waitable(device_->fd());
    }
}

void PosixSerial::on_ready(short revents) {
    bool hung_up = false;
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        while (inbox_.size() < kInboxLimit) {
            std::uint8_t buf[4096];
            ssize_t n = ::read(device_->fd(), buf, sizeof buf);
            if (n > 0) {
                inbox_.insert(inbox_.end(), buf, buf + n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (n < 0 && errno != EAGAIN)) hung_up = true;
            break;
        }
    }
    if (!inbox_.empty()) start_delivery();
    // No reader on the far side, or our inbox is full: stop polling for a while rather than
    // spin on a descriptor that stays ready.
    if ((hung_up || inbox_.size() >= kInboxLimit) && !reading_event_) {
        Micros resume_at = machine_.now() + (hung_up ? kHangupRetry : 0);
        reading_event_ = machine_.scheduler().schedule_at(machine_.now(), [this, resume_at, hung_up] {
            set_reading(false);
            reading_event_ = machine_.scheduler().schedule_at(resume_at, [this, hung_up] {
                reading_event_.reset();
                if (hung_up || inbox_.size() < kInboxLimit / 2) set_reading(true);
            });
        });
    }
}

void PosixSerial::start_delivery() {
    if (deliver_event_ || inbox_.empty()) return;
    Micros at = std::max(machine_.now(), next_delivery_);
    delivery_due_ = at;
    deliver_event_ = machine_.scheduler().schedule_at(at, [this] {
        deliver_event_.reset();
        deliver_next();
    });
}

// One character per character time at the programmed speed, so a burst read from the kernel
// reaches the UART as a line would deliver it.
void PosixSerial::deliver_next() {
    if (inbox_.empty()) return;
    std::uint8_t b = inbox_.front();
    inbox_.pop_front();
    // Keep to the line's own timeline when the host wakes late, but never deliver two
    // characters closer than half a character time (the UART holds only one).
    const Micros ct = std::max<Micros>(format_.char_time(), 1);
    next_delivery_ = std::max(delivery_due_ + ct, machine_.now() + ct / 2);
    if (sink_) sink_->receive_byte(b, false);
    if (!reading_ && !reading_event_ && inbox_.size() < kInboxLimit / 2) set_reading(true);
    start_delivery();
}

std::optional<PtyPair> open_pty(std::string& error) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = std::string("cannot create a pty: ") + std::strerror(errno);
        if (master >= 0) ::close(master);
        return std::nullopt;
    }
    char name[128] = {};
    if (ptsname_r(master, name, sizeof name) != 0) {
        error = std::string("cannot name the pty: ") + std::strerror(errno);
        ::close(master);
        return std::nullopt;
    }
    // The master sets the slave's termios: raw, so nothing is echoed or translated.
    termios t{};
    if (tcgetattr(master, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    return PtyPair{master, name};
}

}  // namespace pc::host
