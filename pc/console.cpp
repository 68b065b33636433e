// The text console: output to the host's stdout, a sink, or a capture buffer.
#include "pc/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "pc/format_text.h"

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
    va_list ap;
    va_start(ap, format);
    const std::string text = vformat_text(format, ap);
    va_end(ap);
    if (!text.empty()) write(text);
}

// The character appears where the cursor is and the cursor stays: a backspace follows.
void Console::put_char_at_cursor(char c) {
    const char s[2] = {c, '\b'};
    write(std::string_view(s, 2));
}

std::string Console::text_screen_row(int) const { return std::string(static_cast<std::size_t>(text_columns()), ' '); }

}  // namespace pc
