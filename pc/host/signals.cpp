#include "pc/host/signals.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace pc::host {
namespace {

// Signal handlers can reach only process-wide state. Every entry belongs to a live object
// (a SignalPipe, a terminal, a serial port) and is cleared when that object goes.
constexpr int kMaxSignal = 65;
std::atomic<int> g_pipe_for[kMaxSignal];  // write end + 1; 0 = none
std::atomic<int> g_unhandled{0};          // termination signals caught and not yet taken
std::atomic<int> g_first_termination{0};  // the signal whose two seconds run

struct RestoreSlot {
    std::atomic<bool> used{false};
    int fd = -1;
    termios settings{};
    int modem_bits = -1;
    char bytes[256] = {};
    unsigned length = 0;
};
constexpr int kSlots = 16;
RestoreSlot g_slots[kSlots];

bool is_termination(int sig) { return sig == SIGINT || sig == SIGTERM || sig == SIGHUP; }

[[noreturn]] void die_now(int sig) {
    emergency_restore();
    // _exit() skips destructors and exit handlers, which can't run from a signal handler. SIGINT
    // (2) gives status 130.
    _exit(128 + sig);
}

// The run did not end within its two seconds: it ends as the signal that asked for it.
void on_alarm(int) {
    const int sig = g_first_termination.load();
    die_now(sig ? sig : SIGTERM);
}

void on_signal(int sig) {
    int saved_errno = errno;
    if (is_termination(sig)) {
        if (g_unhandled.fetch_add(1) > 0) die_now(sig);
        int none = 0;
        g_first_termination.compare_exchange_strong(none, sig);
        // The program gets two seconds to end on its own way out.
        struct sigaction sa {};
        sa.sa_handler = on_alarm;
        sigaction(SIGALRM, &sa, nullptr);
        alarm(2);
    }
    int fd = (sig > 0 && sig < kMaxSignal) ? g_pipe_for[sig].load() - 1 : -1;
    if (fd >= 0) {
        unsigned char b = static_cast<unsigned char>(sig);
        [[maybe_unused]] ssize_t n = write(fd, &b, 1);
    } else if (is_termination(sig)) {
        die_now(sig);
    }
    errno = saved_errno;
}

}  // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signals) : signals_(signals) {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    for (int sig : signals_) {
        // Stored before the handler is installed, since a termination signal that finds no pipe
        // ends the process.
        g_pipe_for[sig].store(fds_[1] + 1);
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        struct sigaction old {};
        sigaction(sig, &sa, &old);
        previous_.push_back(old);
    }
}

SignalPipe::~SignalPipe() {
    for (std::size_t i = 0; i < signals_.size(); ++i) {
        sigaction(signals_[i], &previous_[i], nullptr);
        g_pipe_for[signals_[i]].store(0);
    }
    if (caught_termination_) {
        alarm(0);  // the orderly way out has been taken
        g_first_termination.store(0);
    }
    if (fds_[0] >= 0) {
        close(fds_[0]);
        close(fds_[1]);
    }
}

std::vector<int> SignalPipe::take() {
    std::vector<int> out;
    unsigned char buf[64];
    for (;;) {
        ssize_t n = read(fds_[0], buf, sizeof buf);
        // The pipe is non-blocking, so an empty one gives -1 and ends the loop.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) out.push_back(buf[i]);
    }
    for (int sig : out) {
        if (is_termination(sig) && g_unhandled.load() > 0) {
            // Handled now: the caller ends the run in an orderly way.
            g_unhandled.fetch_sub(1);
        }
        if (is_termination(sig)) caught_termination_ = true;
    }
    return out;
}

int register_restore(int fd, const termios& settings, int modem_bits, const char* bytes, unsigned length) {
    for (int i = 0; i < kSlots; ++i) {
        RestoreSlot& s = g_slots[i];
        if (s.used.load()) continue;
        s.fd = fd;
        s.settings = settings;
        s.modem_bits = modem_bits;
        s.length = std::min<unsigned>(length, sizeof s.bytes);
        if (bytes && s.length) std::memcpy(s.bytes, bytes, s.length);
        // Set last, so a handler that interrupts the filling skips the half-written slot.
        s.used.store(true);
        return i;
    }
    return -1;
}

void unregister_restore(int slot) {
    if (slot >= 0 && slot < kSlots) g_slots[slot].used.store(false);
}

void emergency_restore() {
    for (RestoreSlot& s : g_slots) {
        if (!s.used.load()) continue;
        if (s.length) {
            [[maybe_unused]] ssize_t n = write(s.fd, s.bytes, s.length);
        }
        tcsetattr(s.fd, TCSANOW, &s.settings);
        if (s.modem_bits >= 0) ioctl(s.fd, TIOCMSET, &s.modem_bits);
    }
}

}  // namespace pc::host
