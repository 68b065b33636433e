#include "pc/host/poll_wait.h"

#include <poll.h>
#include <time.h>

namespace pc::host {

std::vector<short> PollWait::wait(std::span<const HostWaitable> waiting, Micros timeout) {
    // A serial byte at 115200 baud is due every 87 us: a whole-millisecond sleep would hold
    // each one back.
    timespec ts{static_cast<time_t>(timeout / kMicrosPerSecond),
                static_cast<long>((timeout % kMicrosPerSecond) * 1000)};
    std::vector<pollfd> fds;
    fds.reserve(waiting.size());
    for (const HostWaitable& w : waiting) fds.push_back({w.fd, w.events, 0});
    if (::ppoll(fds.data(), fds.size(), &ts, nullptr) <= 0) return {};  // time is up, or a signal
    std::vector<short> revents;
    revents.reserve(fds.size());
    for (const pollfd& p : fds) revents.push_back(p.revents);
    return revents;
}

}  // namespace pc::host
