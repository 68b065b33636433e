// An open host serial device (tty or pty) with termios: raw mode, speed and format, modem
// lines, an exclusive lock, and the device's own settings put back when it is closed.
// PosixSerial builds on it inside a Machine; run_peer() uses it in a plain poll() loop.
#pragma once
#include <termios.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pc/serial_line.h"

namespace pc::host {

class SerialDevice {
public:
    // Opens a tty device by path, locks it and puts it in raw mode at 9600 8N1 (modem lines
    // untouched). On failure: nothing, and `error` is one line naming the device and the fix.
    static std::unique_ptr<SerialDevice> open(const std::string& path, std::string& error, int* err = nullptr);
    // A new pty pair: we keep the master (and hold the slave open, so the master never sees a
    // hang-up while no program has the slave open). name() is the slave's path.
    static std::unique_ptr<SerialDevice> create_pty(std::string& error);
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    bool is_pty_master() const { return slave_fd_ >= 0; }

    // Speed (the nearest standard rate), data bits, parity, stop bits. False if refused.
    bool apply(const LineFormat& format);
    bool has_modem_lines() const { return has_modem_lines_; }
    void set_modem_outputs(bool dtr, bool rts);
    // Without modem lines (a pty) CTS, DSR and DCD read as asserted.
    ModemInputs modem_inputs() const;

    // When a poll() for input on this device is woken: at every byte (as apply() leaves it);
    // once `count` bytes (1..255) are in; or once a line feed is in (the bytes stay as they
    // came: nothing is echoed, edited or translated, and read() then hands over one line at
    // a time). False if the kernel refused; a pty master cannot wait for a line.
    enum class Wake { EveryByte, Count, LineEnd };
    bool wake_at(Wake how, int count = 1);
    bool can_wake_at_line_end() const { return slave_fd_ < 0; }

private:
    SerialDevice() = default;
    int fd_ = -1;
    int slave_fd_ = -1;
    std::string name_;
    bool restore_ = false;
    termios saved_{};
    int saved_modem_ = -1;
    bool has_modem_lines_ = false;
    int restore_slot_ = -1;
    Wake wake_ = Wake::EveryByte;
    int wake_count_ = 1;
    termios current_{};  // as last set (apply, wake_at)
    bool have_current_ = false;
};

// A new pty pair, raw at 9600 8N1: the master side for us, the slave's name for the other
// program. The caller closes master_fd. (SerialDevice::create_pty opens it this way too.)
struct PtyPair {
    int master_fd = -1;
    std::string slave_name;
};
std::optional<PtyPair> open_pty(std::string& error);

// The termios speed constant nearest to `baud`, and that rate.
speed_t nearest_speed(std::uint32_t baud, std::uint32_t* rate = nullptr);
// The message for a failed open of `path` with `err` (errno).
std::string open_error_message(const std::string& path, int err);

}  // namespace pc::host
