// The receiver's line collector fed a byte stream: every line it hands out (with a good
// checksum or a bad one) fits its buffer and is terminated, and a line that was too long is
// never handed out.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "quendal/receiver/framing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quendal::LineAssembler line;
    std::array<char, quendal::kSentenceBufferSize> dest{};
    for (std::size_t i = 0; i < size; ++i) {
        const std::int16_t state = line.feed(data[i]);
        if (line.size() > quendal::kSentenceBufferSize) std::abort();
        if (state == quendal::kLineComplete || state == quendal::kLineBadChecksum) {
            dest.fill('\x7f');
            line.take(dest);
            if (std::memchr(dest.data(), '\0', dest.size()) == nullptr) std::abort();
        }
    }
    return 0;
}
