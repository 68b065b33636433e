// What the host sends a receiver, gathered into lines byte by byte. A line longer than a
// receiver takes is dropped whole, up to its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace peers::receiver {

class IncomingLines {
public:
    static constexpr std::size_t kMaxLine = 512;

    // Takes `bytes`; each line they end (a byte of `ends`, not part of the line) goes to
    // `take`, an empty one too.
    template <class Take>
    void add(std::span<const std::uint8_t> bytes, std::string_view ends, Take&& take) {
        for (std::uint8_t b : bytes) {
            if (ends.find(static_cast<char>(b)) != std::string_view::npos) {
                if (!overflow_) take(line_);
                line_.clear();
                overflow_ = false;
            } else if (line_.size() >= kMaxLine) {
                overflow_ = true;
            } else {
                line_.push_back(static_cast<char>(b));
            }
        }
    }
    // Forgets the line begun so far; the rest of one too long is still dropped.
    void forget_partial() { line_.clear(); }

private:
    std::string line_;
    bool overflow_ = false;
};

}  // namespace peers::receiver
