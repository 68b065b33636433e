// The text console: output to the host's stdout, a sink, or a capture buffer.
#include "pc/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace pc {

void Console::write(std::string_view text) {
    if (capture_) {
        output_.append(text);
    } else if (sink_) {
        sink_(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

void Console::printf(const char* format, ...) {
    char small[512];
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(again);
        write(std::string_view(small, static_cast<std::size_t>(n)));
        return;
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    va_end(again);
    write(std::string_view(big.data(), static_cast<std::size_t>(n)));
}

// The character appears where the cursor is and the cursor stays: a backspace follows.
void Console::put_char_at_cursor(char c) {
    const char s[2] = {c, '\b'};
    write(std::string_view(s, 2));
}

std::string Console::text_screen_row(int) const { return std::string(static_cast<std::size_t>(text_columns()), ' '); }

}  // namespace pc
