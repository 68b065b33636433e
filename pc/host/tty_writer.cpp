/*
 * Writes bytes to a terminal and keeps in pending_, from sent_ on, what it would not take. write()
 * goes straight to the descriptor only when nothing waits, flush() resumes the backlog, and
 * drain() repeats flush() until a deadline.
 */
#include "pc/host/tty_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

namespace pc::host {

TtyWriter::TtyWriter(int fd) : fd_(fd) {
    char name[256];
    int own = -1;
    // Opening the terminal anew gives a separate file description, so O_NONBLOCK does not reach
    // others sharing fd.
    if (ttyname_r(fd, name, sizeof name) == 0) own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) {
        std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
        own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (own >= 0 && isatty(own)) {
        fd_ = own;
        own_ = true;
    } else if (own >= 0) {
        ::close(own);
    }
}

TtyWriter::~TtyWriter() {
    if (own_) ::close(fd_);
}

namespace {
// Writes what the terminal takes now: how much, or nothing when it is gone.
std::optional<std::size_t> write_some(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;  // full: the rest when it has room
        } else {
            return std::nullopt;
        }
    }
    return done;
}
}  // namespace

void TtyWriter::write(std::string_view bytes) {
    if (waiting()) {
        // New bytes go behind the backlog; writing them directly would overtake it.
        pending_.append(bytes);
        flush();
        return;
    }
    const std::optional<std::size_t> done = write_some(fd_, bytes);
    // If 4 of 10 bytes go out, the other 6 become pending_, with sent_ already 0. When the
    // terminal is gone the bytes are dropped.
    if (done && *done < bytes.size()) pending_.assign(bytes.substr(*done));
}

bool TtyWriter::flush() {
    if (!waiting()) return true;
    const std::optional<std::size_t> done = write_some(fd_, std::string_view(pending_).substr(sent_));
    sent_ = done ? sent_ + *done : pending_.size();  // a terminal that is gone reads nothing more
    if (waiting()) return false;
    pending_.clear();
    // clear() may keep the capacity, so the swap frees the memory after a large backlog.
    if (pending_.capacity() > 256 * 1024) std::string().swap(pending_);
    sent_ = 0;
    return true;
}

bool TtyWriter::drain(int ms) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!flush()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLOUT, 0};
        // The result is not needed: after room, timeout or signal the loop flushes again, then
        // checks the deadline.
        poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

}  // namespace pc::host
