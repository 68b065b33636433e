/*
 * Fills a printf-style format and returns the bare command text, without checksum or line end.
 */
#include "quendal/receiver/commands.h"

#include <cstdarg>

#include "pc/format_text.h"

namespace quendal {

std::string command_text(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string out = pc::vformat_text(format, ap);
    va_end(ap);
    return out;
}

}  // namespace quendal
