// printf-style formatting into a std::string: as long as the text needs, or cut to a fixed
// field's size, saying when it cut.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

namespace pc {

struct FormattedText {
    std::string text;
    bool cut = false;  // the text was longer than the limit and lost its end
};

// At most `limit` characters.
FormattedText format_bounded(std::size_t limit, const char* format, ...) __attribute__((format(printf, 2, 3)));
FormattedText vformat_bounded(std::size_t limit, const char* format, va_list args);

// The whole text.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat_text(const char* format, va_list args);

}  // namespace pc
