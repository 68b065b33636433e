// Signals on the host: a pipe a poll() loop can wait on for SIGINT/SIGTERM/SIGHUP/SIGWINCH,
// and the last-resort restore of terminals and serial ports when a process must die at once.
#pragma once
#include <termios.h>

#include <csignal>
#include <initializer_list>
#include <vector>

namespace pc::host {

// While it lives, the given signals are caught and their numbers written to a pipe
// (read_fd()). A second termination signal while the first is still unhandled, or none
// handled within two seconds, runs emergency_restore() and ends the process at once.
class SignalPipe {
public:
    explicit SignalPipe(std::initializer_list<int> signals);
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;
    int read_fd() const { return fds_[0]; }
    // Signals that arrived since the last call, in order; marks termination signals handled.
    std::vector<int> take();
    bool ok() const { return fds_[0] >= 0; }

private:
    int fds_[2] = {-1, -1};
    std::vector<int> signals_;
    std::vector<struct sigaction> previous_;
    bool caught_termination_ = false;
};

// What to put back on a descriptor if the process must end from a signal handler: termios
// settings, modem lines (when `modem_bits` >= 0), and bytes to write first (terminal reset).
// Returns a slot, or -1 when the table is full. Entries go away with unregister_restore().
int register_restore(int fd, const termios& settings, int modem_bits, const char* bytes, unsigned length);
void unregister_restore(int slot);
// Async-signal-safe: applies every registered entry.
void emergency_restore();

}  // namespace pc::host
