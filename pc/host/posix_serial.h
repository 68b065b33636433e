// A serial line on a host tty or pty, via termios. Divisor -> speed, 8N1, DTR/RTS set with
// TIOCMSET, CTS/DSR read with TIOCMGET (a device without modem lines, as a pty, reads them as
// asserted). The device is locked with flock; its settings and lines are restored on close.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "pc/serial_line.h"

namespace pc {
class Machine;
}

namespace pc::host {

class PosixSerial final : public SerialEndpoint {
public:
    // Opens `path`; on failure returns nothing and `error` is one line naming the device and
    // the usual fix (missing device, no permission -> the dialout group, port in use).
    static std::unique_ptr<PosixSerial> open(Machine& machine, const std::string& path, std::string& error);
    ~PosixSerial() override;

    void attach(SerialSink* sink) override;
    void set_format(const LineFormat& format) override;
    void transmit(std::uint8_t byte) override;
    void set_modem_outputs(bool dtr, bool rts) override;
    ModemInputs modem_inputs() const override;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    PosixSerial(Machine& machine, int fd, std::string path);
    void on_readable();
    void deliver_next();
    struct Saved;
    Machine& machine_;
    int fd_;
    std::string path_;
    std::unique_ptr<Saved> saved_;
    SerialSink* sink_ = nullptr;
    LineFormat format_{};
    bool has_modem_lines_ = true;
    std::deque<std::uint8_t> inbox_;
    bool delivering_ = false;
    mutable ModemInputs last_inputs_{};
};

// A new pty pair: the master side for us, the slave's name for the other program.
struct PtyPair {
    int master_fd = -1;
    std::string slave_name;
};
std::optional<PtyPair> open_pty(std::string& error);

}  // namespace pc::host
