// Reads a DOS text file line by line, as text mode does: CR LF becomes LF, Ctrl-Z ends the
// file. A line longer than the caller's limit is cut there and its rest is skipped.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "pc/dos.h"

namespace quendal {

class TextFileReader {
public:
    TextFileReader(pc::Dos& dos, int handle) : dos_(dos), handle_(handle) {}
    // The next line with its LF (when it fits), at most `limit` characters; false at the end.
    bool read_line(std::string& line, std::size_t limit);

private:
    int next_byte();  // -1 at the end
    pc::Dos& dos_;
    int handle_;
    std::array<std::uint8_t, 512> buf_{};
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
    int held_ = -1;  // a byte read ahead after a CR
};

}  // namespace quendal
