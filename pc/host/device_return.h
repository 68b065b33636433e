// Where a serial device that has gone away (a USB adapter pulled, the far end of a pty
// closed) may be found again: the names to look under and how often to look.
#pragma once
#include <string>
#include <vector>

#include "pc/clock.h"

namespace pc::host {

// How often a device that has gone is looked for again: often enough that a plugged-in
// adapter is taken within a second or so, seldom enough to cost nothing.
constexpr Micros kReturnLookInterval = 1000 * kMicrosPerMs;

// The names a device opened as `path` may come back under, in the order to try them: the
// by-id link in `by_id_dir` that pointed at the same device when it was opened (it follows a
// USB adapter to whatever ttyUSBn it gets when plugged in again), then `path` itself. A
// `path` that is itself one of those links, or that none points at, gives `path` alone. A pty
// named as such (/dev/pts/N) gives none: the kernel hands its number to the next terminal
// opened, which may be the user's own; a link to a pty (a relay's, re-pointed) is looked for.
std::vector<std::string> return_names(const std::string& path, const std::string& by_id_dir = "/dev/serial/by-id");

}  // namespace pc::host
