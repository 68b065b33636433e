/*
 * Turns tone starts into rate-limited bells, whatever their pitch.
 */
#include "pc/host/terminal_bell.h"

#include <unistd.h>

namespace pc::host {

void TerminalBell::tone_on(double, Micros now) {
    if (last_ && now - *last_ < min_gap_) return;
    // Skipped tones don't restart the gap.
    last_ = now;
    [[maybe_unused]] ssize_t n = ::write(fd_, "\a", 1);
}

}  // namespace pc::host
