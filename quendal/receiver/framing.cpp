/*
 * Wraps outgoing text with a checksum and line ending, and gathers incoming bytes into lines whose
 * checksum is tested. Both directions share one exclusive OR. A caller feeds bytes until a line is
 * reported, then must take it before the next LF arrives, because LF empties the buffer.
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
    if (text.empty() || text.size() > kMaxSentenceText) return std::nullopt;
    // Skipping the first character needs the test for empty text above. $PKVR,TR becomes
    // $PKVR,TR*35 plus CR LF.
    const auto body = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).subspan(1);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sentence_checksum(body));
    std::string out(text);
    out += tail;
    return out;
}

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

bool checksum_matches(std::string_view line) {
    const std::size_t star = line.find('*');
    if (star == std::string_view::npos) return true;
    const std::string_view tail = line.substr(star + 1);
    if (tail.size() != 2 || hex_value(tail[0]) < 0 || hex_value(tail[1]) < 0) return false;
    // A line may lack the leading mark, in which case its first character counts too.
    const std::size_t from = !line.empty() && (line[0] == '$' || line[0] == '!') ? 1 : 0;
    const std::string_view body = line.substr(from, star - from);
    const auto sum = sentence_checksum(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    return sum == hex_value(tail[0]) * 16 + hex_value(tail[1]);
}

std::int16_t LineAssembler::feed(std::uint8_t byte) {
    switch (byte) {
    case 0x0D:
        if (pos_ == 0) return kLineNone;
        return checksum_matches(std::string_view(buf_.data(), pos_)) ? kLineComplete : kLineBadChecksum;
    case 0x0A: pos_ = 0; return kLineNone;
    case 0x02:
    // These bytes form a complete one-character line and discard any partial one.
    case 0x03:
        buf_[0] = static_cast<char>(byte);
        pos_ = 1;
        return kLineComplete;
    default:
        buf_[pos_++] = static_cast<char>(byte);
        // At most 151 characters are kept, so the NUL written by take() always fits.
        if (pos_ >= kSentenceBufferSize) {  // no room left for the terminator
            pos_ = 0;
            return kLineTooLong;
        }
        return kLineNone;
    }
}

void LineAssembler::take(std::span<char, kSentenceBufferSize> dest) {
    std::memcpy(dest.data(), buf_.data(), pos_);
    dest[pos_] = '\0';
    pos_ = 0;
}

}  // namespace quendal
