/*
 * Formats printf-style text in two passes, one to measure and one to write; all entry points end
 * in vformat_bounded, the whole-text ones with the largest possible limit.
 */
#include "pc/format_text.h"

#include <cstdio>
#include <limits>

namespace pc {

FormattedText vformat_bounded(std::size_t limit, const char* format, va_list args) {
    FormattedText out;
    va_list measure;
    // A va_list can't be walked twice, so measuring uses a copy and leaves `args` for the writing
    // pass.
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed <= 0) return out;  // empty, or a conversion the C library refused
    const auto length = static_cast<std::size_t>(needed);
    // vsnprintf also writes a terminating NUL; the extra character makes room for it and is
    // trimmed afterwards.
    out.text.resize(length + 1);
    std::vsnprintf(out.text.data(), out.text.size(), format, args);
    out.text.resize(length);
    // Text of exactly `limit` characters isn't cut.
    if (length > limit) {
        out.text.resize(limit);
        out.cut = true;
    }
    return out;
}

FormattedText format_bounded(std::size_t limit, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormattedText out = vformat_bounded(limit, format, args);
    va_end(args);
    return out;
}

std::string vformat_text(const char* format, va_list args) {
    return vformat_bounded(std::numeric_limits<std::size_t>::max(), format, args).text;
}

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = vformat_text(format, args);
    va_end(args);
    return out;
}

}  // namespace pc
