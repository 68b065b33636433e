/*
 * Opens a serial port or a fresh pty, drives its format and modem lines, and puts a port opened by
 * path back as it was found. Opening by path locks the device, saves its settings, registers them
 * for restoring, and only then changes the line through apply(). The settings apply() leaves in
 * current_ are the base for wake_at(), which changes when a read wakes without touching the
 * format. Failures travel as errno values, from which a message and an exit status are derived
 * separately.
 */
#include "pc/host/serial_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pc/host/device_access.h"
#include "pc/host/exit_status.h"
#include "pc/host/port_list.h"
#include "pc/host/signals.h"

namespace pc::host {
namespace {

struct SpeedEntry {
    std::uint32_t rate;
    speed_t code;
};
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},         {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000},
};

// Any width other than 5, 6 or 7 becomes eight bits, so an odd value is not reported as an error.
tcflag_t size_flag(int bits) {
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

}  // namespace

// The logarithm makes the ratio count, not the difference: 14400 is 4800 away from both 9600 and
// 19200, but the ratios are 1.5 and 1.33, so 19200 is chosen. A baud of 0 is taken as 1 and gives
// 50. On a tie the lower rate stays, since the table ascends and only a smaller distance replaces
// the best.
speed_t nearest_speed(std::uint32_t baud, std::uint32_t* rate) {
    const SpeedEntry* best = &kSpeeds[12];
    double best_distance = 1e300;
    for (const SpeedEntry& e : kSpeeds) {
        double d = std::fabs(std::log(double(e.rate) / std::max<double>(baud, 1)));
        if (d < best_distance) {
            best_distance = d;
            best = &e;
        }
    }
    if (rate) *rate = best->rate;
    return best->code;
}

std::string open_error_message(const std::string& path, int err) {
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return path + ": no such serial device (is it plugged in? ls /dev/serial/by-id/ lists USB adapters)";
    case EACCES:
    case EPERM: {
        const std::optional<DeviceAccess> access = read_device_access(path);
        return path + ": permission denied" + (access ? "; " + permission_advice(*access) : "");
    }
    case EBUSY:
    case EWOULDBLOCK: return path + ": in use by another program (the port is locked); close that program first";
    case ENOTTY:
    case EISDIR: return path + ": not a serial device";
    default: return path + ": cannot open: " + std::strerror(err);
    }
}

// Separates a path that leads to no device from a device that exists but can't be used; whatever
// is left counts as a system error. The values are those open() hands out in err_out, so a held
// lock arrives here as EBUSY.
int device_exit_status(int err) {
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR: return kExitNoInput;
    case EBUSY:
    case EWOULDBLOCK:
    case ENOTTY:
    case EISDIR:
    case EACCES:
    case EPERM: return kExitUnavailable;
    default: return kExitOsError;
    }
}

std::unique_ptr<SerialDevice> SerialDevice::open(const std::string& path, std::string& error, int* err_out) {
    auto failed = [&](int err) -> std::unique_ptr<SerialDevice> {
        error = open_error_message(path, err);
        if (err_out) *err_out = err;
        return nullptr;
    };
    // O_NONBLOCK keeps the open from waiting for carrier on a line without one, and O_NOCTTY keeps
    // the port from becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    // The lock is advisory: it keeps out only programs that also take it. It is tried without
    // waiting and before any setting is touched, so a port in use is left undisturbed.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        std::unique_ptr<SerialDevice> none = failed(err == EWOULDBLOCK ? EBUSY : err);
        if (err == EWOULDBLOCK) {
            // The general message from failed() stands unless a holder's PID is found, in which
            // case a more precise one replaces it.
            const LockHolder holder = lock_holder(path);
            if (holder.pid > 0)
                error = path + ": in use by PID " + std::to_string(holder.pid) +
                        (holder.command.empty() ? "" : " (" + holder.command + ")") +
                        ", which holds its lock; close that program first";
        }
        return none;
    }
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        int err = errno;
        ::close(fd);
        return failed(err == EINVAL ? ENOTTY : err);
    }
    std::unique_ptr<SerialDevice> dev(new SerialDevice());
    dev->fd_ = fd;
    dev->name_ = path;
    dev->saved_ = t;
    dev->restore_ = true;
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) == 0) {
        dev->has_modem_lines_ = true;
        dev->saved_modem_ = bits;
    }
    // Registered before apply() makes its first change, so the settings recorded are the ones
    // found at opening.
    dev->restore_slot_ = register_restore(fd, t, dev->saved_modem_, nullptr, 0);
    if (!dev->apply(LineFormat{})) {
        // Saved first, because building the message and destroying dev on return can both
        // overwrite errno. That destructor also restores the settings and closes the descriptor,
        // so no close is needed here.
        const int err = errno;
        error = path + ": cannot set the line format: " + std::strerror(err);
        if (err_out) *err_out = err == EINVAL ? ENOTTY : err;
        return nullptr;
    }
    return dev;
}

// On success the caller owns the master descriptor; on failure it is already closed. Failing to
// set raw mode is not treated as an error.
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
    // Raw from the start (the master sets the slave's termios), so nothing is echoed or
    // translated before the other side opens it.
    termios t{};
    if (tcgetattr(master, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        tcsetattr(master, TCSANOW, &t);
    }
    return PtyPair{master, name};
}

std::unique_ptr<SerialDevice> SerialDevice::create_pty(std::string& error) {
    std::optional<PtyPair> pty = open_pty(error);
    if (!pty) return nullptr;
    // Holding our own slave descriptor keeps the master from seeing a hangup while no other
    // program has the pty open, or after one closes it.
    int slave = ::open(pty->slave_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        error = pty->slave_name + ": cannot open the new pty: " + std::strerror(errno);
        ::close(pty->master_fd);
        return nullptr;
    }
    std::unique_ptr<SerialDevice> dev(new SerialDevice());
    dev->fd_ = pty->master_fd;
    dev->slave_fd_ = slave;
    dev->name_ = pty->slave_name;
    return dev;
}

SerialDevice::~SerialDevice() {
    if (fd_ < 0) return;
    if (restore_) {
        // TCSADRAIN: what was written still leaves at the speed it was written at.
        tcsetattr(fd_, TCSADRAIN, &saved_);
        if (has_modem_lines_ && saved_modem_ >= 0) ioctl(fd_, TIOCMSET, &saved_modem_);
    }
    // Given up while the descriptor is still open, so the slot never refers to a number that has
    // been closed and possibly reused.
    unregister_restore(restore_slot_);
    if (slave_fd_ >= 0) ::close(slave_fd_);
    ::close(fd_);  // also drops the lock
}

// Sets the whole format from scratch on top of the current termios. False means the settings could
// not be read or written, with errno telling why.
bool SerialDevice::apply(const LineFormat& format) {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    cfmakeraw(&t);
    // Everything the format decides is cleared first, since bits left from an earlier format would
    // mix with the new ones. Clearing CRTSCTS also turns hardware flow control off.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL makes the driver ignore carrier, so a cable without that line still works; CREAD
    // enables receiving.
    t.c_cflag |= CLOCAL | CREAD | size_flag(format.data_bits);
    switch (format.parity) {
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    // With CMSPAR the parity bit is constant: PARODD makes it mark, and its absence makes it
    // space.
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (format.stop_bits >= 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t speed = nearest_speed(format.baud);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    // The VMIN and VTIME above wake on every byte, so a mode chosen earlier through wake_at() is
    // lost here and has to be asked for again.
    wake_ = Wake::EveryByte;
    wake_count_ = 1;
    // TCSADRAIN lets bytes already written leave in the old format before the new one takes over.
    have_current_ = tcsetattr(fd_, TCSADRAIN, &t) == 0;
    current_ = t;
    return have_current_;
}

bool SerialDevice::wake_at(Wake how, int count) {
    // VMIN is a single byte, hence the limit of 255: a count of 300 becomes 255, and 0 becomes 1,
    // which the next line turns into EveryByte. Other modes always carry 1, so the comparison
    // below recognises an unchanged request and saves the system call.
    count = how == Wake::Count ? std::clamp(count, 1, 255) : 1;
    if (how == Wake::Count && count == 1) how = Wake::EveryByte;
    if (how == wake_ && count == wake_count_) return true;
    if (how == Wake::LineEnd && !can_wake_at_line_end()) return false;
    termios t = current_;
    // The remembered settings spare a read of the device; it is asked only when the last apply()
    // failed.
    if (!have_current_ && tcgetattr(fd_, &t) != 0) return false;
    // Only the reading side changes: the format and the raw input and output stay as apply()
    // set them. A line is ended by a line feed alone: every editing and signal character is
    // off, so each byte, NUL and DEL included, is kept as it came.
    t.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    if (how == Wake::LineEnd) {
        t.c_lflag |= ICANON;
        for (int c : {VEOF, VEOL, VEOL2, VERASE, VKILL, VWERASE, VREPRINT, VLNEXT, VINTR, VQUIT, VSUSP})
            t.c_cc[c] = _POSIX_VDISABLE;
    } else {
        t.c_cc[VMIN] = static_cast<cc_t>(count);
        t.c_cc[VTIME] = 0;
    }
    // Takes effect at once, without waiting for output to drain as apply() does. The remembered
    // state changes only after success, so a failed call can be repeated.
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    current_ = t;
    have_current_ = true;
    wake_ = how;
    wake_count_ = count;
    return true;
}

void SerialDevice::set_modem_outputs(bool dtr, bool rts) {
    if (!has_modem_lines_) return;
    int bits = 0;
    // TIOCMSET writes all the modem bits, so the current ones are read first and only DTR and RTS
    // altered. One failure clears has_modem_lines_, after which these calls do nothing and
    // modem_inputs() gives its fixed answer.
    if (ioctl(fd_, TIOCMGET, &bits) != 0) {
        has_modem_lines_ = false;
        return;
    }
    bits = dtr ? (bits | TIOCM_DTR) : (bits & ~TIOCM_DTR);
    bits = rts ? (bits | TIOCM_RTS) : (bits & ~TIOCM_RTS);
    if (ioctl(fd_, TIOCMSET, &bits) != 0) has_modem_lines_ = false;
}

ModemInputs SerialDevice::modem_inputs() const {
    int bits = 0;
    // Without modem lines the other side is reported as present and ready: CTS, DSR and carrier
    // on, ring off. Code waiting for CTS is therefore not held up for good on a device that has
    // none.
    if (!has_modem_lines_ || ioctl(fd_, TIOCMGET, &bits) != 0) return ModemInputs{true, true, false, true};
    return ModemInputs{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_RI) != 0,
                       (bits & TIOCM_CD) != 0};
}

}  // namespace pc::host
