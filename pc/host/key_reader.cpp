#include "pc/host/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace pc::host {
namespace {
constexpr std::size_t kKeyBuffer = 32;  // like the BIOS buffer, a little larger
}  // namespace

KeyReader::KeyReader(Machine& machine, int fd) : machine_(machine), fd_(fd) {
    decoder_.seed_from_terminfo(fd);
    machine_.add_waitable(HostWaitable{fd_, POLLIN, [this](short revents) { on_ready(revents); }});
    reading_ = true;
}

KeyReader::~KeyReader() {
    if (flush_) machine_.scheduler().cancel(*flush_);
    if (reading_) machine_.remove_waitable(fd_);
}

std::optional<KeyPress> KeyReader::next() {
    if (keys_.empty() && reading_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) on_ready(p.revents);
    }
    if (keys_.empty()) return std::nullopt;
    KeyPress k = keys_.front();
    keys_.pop_front();
    return k;
}

void KeyReader::on_ready(short revents) {
    if (!(revents & POLLIN)) {
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) stop();  // the terminal went away
        return;
    }
    read_available();
}

void KeyReader::read_available() {
    std::uint8_t buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        stop();
        return;
    }
    std::vector<KeyPress> out;
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i], out);
    take(out);
    arm_flush();
}

void KeyReader::take(const std::vector<KeyPress>& keys) {
    for (const KeyPress& k : keys)
        if (keys_.size() < kKeyBuffer) keys_.push_back(k);
}

// While a sequence is unfinished, the quiet time runs from its last byte.
void KeyReader::arm_flush() {
    if (flush_) machine_.scheduler().cancel(*flush_);
    flush_.reset();
    if (!decoder_.pending()) return;
    flush_ = machine_.scheduler().schedule_at(machine_.now() + kEscQuiet, [this] {
        flush_.reset();
        // Bytes that came meanwhile belong to the sequence; only then is it given up.
        pollfd p{fd_, POLLIN, 0};
        if (reading_ && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            read_available();
            if (flush_) return;  // still unfinished: its quiet time starts again
        }
        std::vector<KeyPress> out;
        decoder_.flush(out);
        take(out);
    });
}

void KeyReader::stop() {
    if (reading_) machine_.remove_waitable(fd_);
    reading_ = false;
    std::vector<KeyPress> out;
    decoder_.flush(out);
    take(out);
}

}  // namespace pc::host
