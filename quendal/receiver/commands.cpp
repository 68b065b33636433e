#include "quendal/receiver/commands.h"

#include <cstdarg>
#include <cstdio>

namespace quendal {

std::string command_text(const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return n < 0 ? std::string() : std::string(buf);
}

}  // namespace quendal
