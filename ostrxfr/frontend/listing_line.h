// One printable line of a handheld directory listing: 37 characters, up to 39 for a file of
// more than 8 digits (a 32-bit size has at most 10), whose size then pushes the date right.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrxfr {

constexpr std::size_t kListingLineSize = 40;  // at most 39 characters and the terminator

// `mark` is the entry's leading mark, `date` and `time` are DOS packed values.
// The mark and the name are shown as printable() makes them.
std::string format_listing_line(char mark, std::string_view name, std::uint32_t size, bool directory,
                                std::uint16_t date, std::uint16_t time);

// Text from the handheld (or a host folder) as it may be shown on the screen and in the log:
// control bytes and bytes from 0x7F on become '?', so a name cannot move the cursor, clear
// the screen or retitle the terminal.
std::string printable(std::string_view text);

}  // namespace ostrxfr
