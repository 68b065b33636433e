// A host tty or pty as the line behind a UART inside a Machine. The device itself (termios,
// the lock, the settings put back on close, the modem lines) is a SerialDevice; this end reads
// it in chunks and hands the bytes to the UART on the line's timeline, a character time apart
// and never over one not yet read, and writes what the UART transmits in as few write()s as
// the program's pace allows. The format and the modem lines the program sets go to the device.
//
// How the host is woken for input follows what the program waits for: at every byte while it
// makes no promise; at the end of a line (a line feed) while it idles with its next look
// promised; once a frame is all in when it waits for a known number of bytes (await_input).
//
// A device opened by its path that goes away (a USB adapter pulled, the far end of a pty
// closed: reads see a hang-up) is closed, and the program's console says so once. The line is
// then a cable with nothing at its end: nothing arrives, what is sent is lost, and the modem
// inputs read low. The device is looked for again every kReturnLookInterval under the names
// of return_names() and, once it opens, gets the speed, format and modem lines last set, and
// the console says it is back.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/host/serial_device.h"
#include "pc/machine.h"
#include "pc/scheduler.h"
#include "pc/serial_line.h"

namespace pc::host {

class PosixSerial final : public SerialEndpoint {
public:
    // Opens `path`; on failure returns nothing and `error` is one line naming the device and
    // the usual fix (missing device, no permission -> the dialout group, port in use).
    // `err`, when given, gets the errno of a failure.
    static std::unique_ptr<PosixSerial> open(Machine& machine, const std::string& path, std::string& error,
                                             int* err = nullptr);
    // A new pty whose master is this line; path() is the slave's name for the other program.
    static std::unique_ptr<PosixSerial> open_new_pty(Machine& machine, std::string& error);
    ~PosixSerial() override;

    void attach(SerialSink* sink) override;
    void set_format(const LineFormat& format) override;
    void transmit(std::uint8_t byte) override;
    bool paces_itself() const override { return true; }
    void set_modem_outputs(bool dtr, bool rts) override;
    ModemInputs modem_inputs() const override;
    void expect_input(std::size_t count) override { expected_ = count; }
    void receiver_emptied() override;
    void discard_input() override;
    void finish() override;
    std::string name() const override { return path_; }

    // True while the device has gone away and is being looked for.
    bool gone() const { return device_ == nullptr; }
    // Received bytes thrown away because more than the queue's worth of line time arrived.
    std::uint64_t dropped() const { return dropped_; }
    // Tests: the host stalls this long (a real sleep) before each delivery, as a busy machine.
    void set_delivery_stall(Micros stall) { delivery_stall_ = stall; }

    int fd() const;  // -1 while the device has gone
    const std::string& path() const;

private:
    // `by_path`: the device was opened by its name, so its going away is told (a pty made
    // here is not). `return_names`: where it may come back (none for a pty named directly).
    PosixSerial(Machine& machine, std::unique_ptr<SerialDevice> device, bool by_path,
                std::vector<std::string> return_names);
    void device_lost();
    void lose_device();
    void look_for_device();
    void on_ready(short revents);
    // Reads all the device holds; true if it saw a hang-up.
    bool read_all();
    Micros prepare_wait(bool promised);
    bool wake_at_line_end() const;
    void take_input(const std::uint8_t* bytes, std::size_t count, bool line_end = false);
    std::size_t inbox_limit() const;
    Micros char_time() const;
    void start_delivery();
    void deliver_next();
    void flush_output();
    void write_out(Micros bound);
    void wait_sent();
    void set_reading(bool on);
    void check_modem_inputs() const;
    Machine& machine_;
    std::unique_ptr<SerialDevice> device_;
    std::string path_;
    bool by_path_ = false;
    std::vector<std::string> return_names_;
    bool dtr_ = false, rts_ = false;  // as the program last set them
    IdleHook flushing_;               // writes and looks at the modem inputs before a wait
    bool alive_ = true;
    SerialSink* sink_ = nullptr;
    LineFormat format_{};
    std::deque<std::uint8_t> inbox_;
    std::deque<std::uint8_t> outbox_;
    bool reading_ = false;
    std::size_t expected_ = 0;      // bytes the program waits for in the next wait
    bool read_ended_line_ = false;  // the last read ended on a line feed
    Micros line_wake_since_ = 0;    // the device has woken only at a line's end since
    bool waking_at_line_end_ = false;
    Micros gather_until_ = 0;         // a pty of our own: left unwatched until then
    Micros looked_at_ = 0;            // the last read that took all the device held
    Micros next_due_ = 0;             // when inbox_.front() is due on the line's timeline
    std::optional<Micros> last_due_;  // when the last byte delivered was due
    std::uint64_t dropped_ = 0;
    Micros delivery_stall_ = 0;
    std::optional<EventId> deliver_event_, retry_event_, reading_event_, flush_event_, lost_event_, look_event_;
    mutable ModemInputs last_inputs_{};
};

}  // namespace pc::host
