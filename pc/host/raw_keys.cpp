/*
 * Switches the terminal on standard input to single-key mode and hands its bytes to a KeyReader,
 * which poll_key() asks for the next key. The settings found at open are kept both here and in a
 * restore slot, and the destructor puts them back.
 */
#include "pc/host/raw_keys.h"

#include <termios.h>
#include <unistd.h>

#include "pc/host/key_reader.h"
#include "pc/host/signals.h"
#include "pc/machine.h"

namespace pc::host {

struct RawKeys::Impl {
    termios saved{};
    int restore_slot = -1;
    std::optional<KeyReader> reader;
};

std::unique_ptr<RawKeys> RawKeys::open(Machine& machine, bool ctrl_c_quits) {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return nullptr;
    termios t = saved;
    // Keys one at a time, no echo, Ctrl-C and Ctrl-Z as keys (or signals); output still ends lines with CR LF.
    t.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    if (!ctrl_c_quits) t.c_lflag &= ~ISIG;
    // With ICRNL off, Enter arrives as a carriage return (13), not a line feed (10).
    t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) return nullptr;
    std::unique_ptr<RawKeys> r(new RawKeys());
    r->impl_ = std::make_unique<Impl>();
    r->impl_->saved = saved;
    r->impl_->restore_slot = register_restore(STDIN_FILENO, saved, -1, nullptr, 0);
    r->impl_->reader.emplace(machine, STDIN_FILENO);
    return r;
}

RawKeys::~RawKeys() {
    // Null if allocating Impl threw in open().
    if (!impl_) return;
    // The slot is given up last, so the terminal is never raw with no restore registered.
    impl_->reader.reset();
    tcsetattr(STDIN_FILENO, TCSANOW, &impl_->saved);
    unregister_restore(impl_->restore_slot);
}

std::optional<KeyPress> RawKeys::poll_key() { return impl_->reader->next(); }

}  // namespace pc::host
