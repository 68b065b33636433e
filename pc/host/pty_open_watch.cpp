// Opens and closes of a pty's slave, seen through inotify.
#include "pc/host/pty_open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc::host {

std::unique_ptr<PtyOpenWatch> PtyOpenWatch::create(const std::string& slave_path) {
    // update() reads until nothing is left, so the descriptor has to be non-blocking; otherwise
    // its last read would hang the caller.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    if (inotify_add_watch(fd, slave_path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<PtyOpenWatch>(new PtyOpenWatch(fd));
}

PtyOpenWatch::~PtyOpenWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void PtyOpenWatch::update(const std::function<void(bool opened)>& changed) {
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event e;
            std::memcpy(&e, buf + at, sizeof e);
            // An event with neither an open nor a close bit, such as a queue overflow, keeps the
            // current state.
            const bool now = (e.mask & IN_OPEN)                               ? true
                             : (e.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) ? false
                                                                              : opened_;
            // Only a change is reported: from closed, the events open, open, close, open give
            // true, false, true. With two programs on the slave, the first close already reports
            // false.
            if (now != opened_) {
                opened_ = now;
                changed(now);
            }
            // Records vary in length: e.len counts the name bytes after the fixed header, and
            // skipping them lands on the next header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e.len);
        }
    }
}

}  // namespace pc::host
