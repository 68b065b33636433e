// The text console.
#include "pc/console.h"

#include <cstdarg>
#include <cstdio>

namespace pc {

void Console::write(std::string_view text) {
    if (capture_) output_.append(text);
    else if (sink_) sink_(text);
    else std::fwrite(text.data(), 1, text.size(), stdout);
}

void Console::printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    write(buf);
}

void Console::put_char_at_cursor(char c) {
    char s[2] = {c, '\b'};
    write(std::string_view(s, 2));
}

std::string Console::text_screen_row(int) const { return std::string(80, ' '); }

}  // namespace pc
