// One printable line of a handheld directory listing (37 characters).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrxfr {

constexpr std::size_t kListingLineSize = 38;   // 37 characters and the terminator

// `mark` is the entry's leading mark, `date` and `time` are DOS packed values.
std::string format_listing_line(char mark, std::string_view name, std::uint32_t size, bool directory,
                                std::uint16_t date, std::uint16_t time);

}  // namespace ostrxfr
