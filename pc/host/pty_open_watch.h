// Whether another program has the slave side of our pty open. A pty has no modem lines; a
// program that opens a serial line raises DTR and drops it again on close, so the open state of
// the slave stands in for the far end's DTR: a close followed by a new open is a DTR pulse. The
// line counts as open from an open of the slave until the next close (the host merges repeated
// events, so opens are not counted).
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace pc::host {

class PtyOpenWatch {
public:
    // Watches opens and closes of `slave_path` from now on (our own open of it came before).
    // Nothing when the host cannot watch it.
    static std::unique_ptr<PtyOpenWatch> create(const std::string& slave_path);
    ~PtyOpenWatch();
    PtyOpenWatch(const PtyOpenWatch&) = delete;
    PtyOpenWatch& operator=(const PtyOpenWatch&) = delete;

    // Readable when opens or closes are waiting to be taken.
    int fd() const { return fd_; }
    // Takes what is waiting and calls `changed` with the new state at every change, in order,
    // so a close and a new open taken together are still both seen.
    void update(const std::function<void(bool opened)>& changed);
    // Whether another program opened the slave and has not closed it since.
    bool opened() const { return opened_; }

private:
    explicit PtyOpenWatch(int fd) : fd_(fd) {}
    int fd_ = -1;
    bool opened_ = false;
};

}  // namespace pc::host
