// Helpers for tests on a real pty pair: bounded waits on the host clock (a safety net, never
// an assertion on time) and reading the master side.
#pragma once
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/serial_line.h"

namespace pc::host::test {

// Runs the machine's idle loop until `done` or a generous wall-clock limit.
inline bool idle_until(Machine& machine, const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        machine.idle();
    }
    return true;
}

// Reads `count` bytes from `fd` (waiting up to a few seconds).
inline std::string read_bytes(int fd, std::size_t count) {
    std::string got;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < count && std::chrono::steady_clock::now() < limit) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

inline void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }
}

// Records what a line delivers, with the machine time of each byte.
class RecordingSink final : public SerialSink {
public:
    explicit RecordingSink(const Machine& m) : machine_(m) {}
    void receive_byte(std::uint8_t byte, bool) override {
        bytes.push_back(static_cast<char>(byte));
        times.push_back(machine_.now());
    }
    void modem_inputs_changed(ModemInputs in) override { inputs.push_back(in); }
    std::string bytes;
    std::vector<Micros> times;
    std::vector<ModemInputs> inputs;

private:
    const Machine& machine_;
};

}  // namespace pc::host::test
