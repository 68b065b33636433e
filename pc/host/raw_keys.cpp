#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "pc/host/key_decode.h"
#include "pc/host/signals.h"
#include "pc/host/raw_keys.h"
#include "pc/machine.h"

namespace pc::host {
namespace {
constexpr std::size_t kKeyBuffer = 32;
constexpr int kEscQuietMs = 25;   // an ESC with nothing after it for this long is the Esc key
}  // namespace

struct RawKeys::Impl {
    Machine* machine = nullptr;
    termios saved{};
    int restore_slot = -1;
    bool reading = false;
    EscapeDecoder decoder;
    std::deque<KeyPress> keys;

    // Reads what is there without blocking; false when stdin has ended.
    bool read_available() {
        for (;;) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (poll(&p, 1, decoder.pending() ? kEscQuietMs : 0) <= 0) break;
            if (!(p.revents & POLLIN)) return false;
            std::uint8_t buf[64];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) return false;
            std::vector<KeyPress> out;
            for (ssize_t i = 0; i < n; ++i) decoder.feed(buf[i], out);
            for (const KeyPress& k : out)
                if (keys.size() < kKeyBuffer) keys.push_back(k);
        }
        std::vector<KeyPress> out;
        decoder.flush(out);
        for (const KeyPress& k : out)
            if (keys.size() < kKeyBuffer) keys.push_back(k);
        return true;
    }

    void stop_reading() {
        if (reading) machine->remove_waitable(STDIN_FILENO);
        reading = false;
    }
};

std::unique_ptr<RawKeys> RawKeys::open(Machine& machine, bool ctrl_c_quits) {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return nullptr;
    termios t = saved;
    // Keys one at a time, no echo, Ctrl-C and Ctrl-Z as keys (or signals); output still ends lines with CR LF.
    t.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    if (!ctrl_c_quits) t.c_lflag &= ~ISIG;
    t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) return nullptr;
    std::unique_ptr<RawKeys> r(new RawKeys());
    r->impl_ = std::make_unique<Impl>();
    Impl* impl = r->impl_.get();
    impl->machine = &machine;
    impl->saved = saved;
    impl->decoder.seed_from_terminfo(STDIN_FILENO);
    impl->restore_slot = register_restore(STDIN_FILENO, saved, -1, nullptr, 0);
    machine.add_waitable(HostWaitable{STDIN_FILENO, POLLIN, [impl](short) {
                                          if (!impl->read_available()) impl->stop_reading();
                                      }});
    impl->reading = true;
    return r;
}

RawKeys::~RawKeys() {
    if (!impl_) return;
    impl_->stop_reading();
    tcsetattr(STDIN_FILENO, TCSANOW, &impl_->saved);
    unregister_restore(impl_->restore_slot);
}

std::optional<KeyPress> RawKeys::poll_key() {
    Impl& m = *impl_;
    if (m.keys.empty() && m.reading && !m.read_available()) m.stop_reading();
    if (m.keys.empty()) return std::nullopt;
    KeyPress k = m.keys.front();
    m.keys.pop_front();
    return k;
}

}  // namespace pc::host
