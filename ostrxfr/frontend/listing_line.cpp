/*
 * Builds one fixed-column line from a directory entry, unpacking its DOS date and time, with the
 * mark and name passed through the byte filter before they are formatted.
 */
#include "ostrxfr/frontend/listing_line.h"

#include <cstdio>

namespace ostrxfr {

std::string format_listing_line(char mark, std::string_view name, std::uint32_t size, bool directory,
                                std::uint16_t date, std::uint16_t time) {
    char line[kListingLineSize] = {};
    const std::string shown = printable(name.substr(0, 12));
    mark = printable(std::string_view(&mark, 1))[0];
    // Both forms fill 23 columns (1+12+4+5+1 or 1+12+1+8+1), so the dates line up.
    int n = directory ? std::snprintf(line, sizeof line, "%c%-12.12s    <DIR> ", mark, shown.c_str())
                      : std::snprintf(line, sizeof line, "%c%-12.12s %8lu ", mark, shown.c_str(),
                                      static_cast<unsigned long>(size));
    if (n < 0) n = 0;
    const unsigned day = date & 0x1F;
    const unsigned month = (date >> 5) & 0x0F;
    // Years count from 1980: a field of 45 gives 125 % 100, shown as 25.
    const unsigned year = ((date >> 9) + 80) % 100;
    const unsigned hour = (time >> 11) & 0x1F;
    const unsigned minute = (time >> 5) & 0x3F;
    // snprintf returns the length it wanted, so the offset is capped inside the buffer.
    const auto at = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    std::snprintf(line + at, sizeof line - at, "%.2u/%.2u/%.2u %.2u:%.2u", day, month, year, hour, minute);
    return std::string(line);
}

std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) c = '?';
    }
    return out;
}

}  // namespace ostrxfr
