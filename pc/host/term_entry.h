// Whether the terminal description database knows a terminal type.
#pragma once

namespace pc::host {

// True when there is an entry for `term`, usable for a screen or not (a hard-copy terminal).
bool has_terminal_description(const char* term);

}  // namespace pc::host
