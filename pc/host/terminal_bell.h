// The speaker heard through the terminal.
#pragma once
#include <optional>

#include "pc/speaker.h"

namespace pc::host {

// The speaker as the terminal bell: a BEL at the start of a tone, at most one every
// `min_gap`, written to `fd`.
class TerminalBell final : public SpeakerBackend {
public:
    explicit TerminalBell(int fd, Micros min_gap = 300 * kMicrosPerMs) : fd_(fd), min_gap_(min_gap) {}
    void tone_on(double frequency_hz, Micros now) override;
    void tone_off(Micros) override {}

private:
    int fd_;
    Micros min_gap_;
    std::optional<Micros> last_;
};

}  // namespace pc::host
