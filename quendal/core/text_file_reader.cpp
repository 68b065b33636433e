// Text-mode line reading.
#include "quendal/core/text_file_reader.h"

namespace quendal {

// A held byte goes out before the end is checked, so a byte read ahead after a CR is still
// delivered.
int TextFileReader::next_byte() {
    if (held_ >= 0) {
        const int b = held_;
        held_ = -1;
        return b;
    }
    if (ended_) return -1;
    if (pos_ == len_) {
        const int n = dos_.read(handle_, buf_);
        if (n <= 0) {
            ended_ = true;
            return -1;
        }
        len_ = static_cast<std::size_t>(n);
        pos_ = 0;
    }
    int b = buf_[pos_++];
    if (b == 0x1A) {
        ended_ = true;
        return -1;
    }
    if (b == '\r') {
        const int after = next_byte();
        if (after == '\n') return '\n';
        // At the end of the file this stores -1, which also means nothing is held.
        held_ = after;
    }
    return b;
}

// Returns false only when no byte is left, so a last line without LF still counts.
bool TextFileReader::read_line(std::string& line, std::size_t limit) {
    line.clear();
    int b = next_byte();
    if (b < 0) return false;
    while (b >= 0) {
        if (line.size() < limit) {
            line.push_back(static_cast<char>(b));
        }
        if (b == '\n') break;
        b = next_byte();
    }
    return true;
}

}  // namespace quendal
