/*
 * Wraps outgoing text with checksum and line end, and gathers incoming bytes into lines. A caller
 * feeds bytes until a line is complete, then takes it before feeding more.
 */
#include "quendal/receiver/framing.h"

#include <cstdio>
#include <cstring>

namespace quendal {

std::uint8_t sentence_checksum(std::span<const std::uint8_t> bytes) {
    std::uint8_t x = 0;
    for (std::uint8_t b : bytes) x ^= b;
    return x;
}

std::optional<std::string> frame_sentence(std::string_view text) {
    // Empty text is refused because the checksum skips a first character.
    if (text.empty() || text.size() > kMaxSentenceText) return std::nullopt;
    const auto body = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).subspan(1);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sentence_checksum(body));
    std::string out(text);
    out += tail;
    return out;
}

std::int16_t LineAssembler::feed(std::uint8_t byte) {
    switch (byte) {
    case 0x0D:
        // The line stays in the buffer until take(); an LF fed before that discards it.
        if (pos_ > 0) return kLineComplete;
        return kLineNone;
    case 0x0A:
        pos_ = 0;
        return kLineNone;
    case 0x02:
    case 0x03:
        // STX or ETX forms a one-character line by itself and drops a partly gathered one.
        buf_[0] = static_cast<char>(byte);
        pos_ = 1;
        return kLineComplete;
    default:
        buf_[pos_++] = static_cast<char>(byte);
        if (pos_ >= kSentenceBufferSize) {   // no room left for the terminator
            pos_ = 0;
            return kLineTooLong;
        }
        return kLineNone;
    }
}

void LineAssembler::take(std::span<char, kSentenceBufferSize> dest) {
    std::memcpy(dest.data(), buf_.data(), pos_);
    // feed() keeps pos_ at 151 or less, so the NUL fits.
    dest[pos_] = '\0';
    pos_ = 0;
}

}  // namespace quendal
