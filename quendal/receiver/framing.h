// Sentence framing out ("%s*%02X\r\n") and line assembly in.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quendal {

constexpr std::size_t kSentenceBufferSize = 152;
constexpr std::size_t kMaxSentenceText = 146;  // text + '*' + 2 digits + CR LF + NUL fit

// Exclusive OR of the bytes.
std::uint8_t sentence_checksum(std::span<const std::uint8_t> bytes);
// The framed sentence: the text, '*', the checksum of everything after the leading '$' in
// two upper-case hex digits, CR LF. Nothing when the text is too long to frame.
std::optional<std::string> frame_sentence(std::string_view text);

// True unless the line carries a checksum that does not match: after its first '*' must come
// exactly two hex digits (either case), the exclusive OR of the characters between a leading
// '$' or '!' (or the line's start) and that '*'. A line without '*' has nothing to check.
bool checksum_matches(std::string_view line);

// States of rx_assemble_line.
constexpr std::int16_t kLineNone = 0;
constexpr std::int16_t kLineComplete = 1;
constexpr std::int16_t kLineTooLong = 2;
constexpr std::int16_t kLineBadChecksum = 3;  // a line whose checksum does not match was dropped

// The incoming line being assembled; it persists between polls.
class LineAssembler {
public:
    // Feeds one byte; returns the line state.
    std::int16_t feed(std::uint8_t byte);
    // After kLineComplete or kLineBadChecksum: the line, NUL-terminated, into `dest`; the
    // assembler starts over.
    void take(std::span<char, kSentenceBufferSize> dest);
    std::size_t size() const { return pos_; }

private:
    std::array<char, kSentenceBufferSize> buf_{};
    std::size_t pos_ = 0;
};

}  // namespace quendal
