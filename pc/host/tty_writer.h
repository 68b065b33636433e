// Output to a terminal that never holds the program up: written through a descriptor of its
// own that does not block (the terminal's other users keep theirs as they were); what the
// terminal cannot take yet waits here, in order, for it to read on.
#pragma once
#include <string>
#include <string_view>

namespace pc::host {

class TtyWriter {
public:
    // The terminal on `fd`; when it cannot be opened anew, `fd` itself (writes then block).
    explicit TtyWriter(int fd);
    ~TtyWriter();
    TtyWriter(const TtyWriter&) = delete;
    TtyWriter& operator=(const TtyWriter&) = delete;

    // Queues `bytes` after what is still waiting and writes what the terminal takes now.
    void write(std::string_view bytes);
    // Writes more of what waits; true when nothing waits any more.
    bool flush();
    // Waits up to `ms` in all for the terminal to take everything (leaving: the last bytes).
    bool drain(int ms);
    bool waiting() const { return sent_ < pending_.size(); }
    int fd() const { return fd_; }

private:
    int fd_;
    bool own_ = false;
    std::string pending_;
    std::size_t sent_ = 0;
};

}  // namespace pc::host
