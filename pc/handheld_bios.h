// The handheld's own BIOS extensions (keyboard AH 24h/25h, system AH 83h, serial AH 2Dh,
// video AH 63h/79h/7Ah). On this host they do nothing; every call is recorded for tests.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

struct BiosRegs {
    std::uint8_t ah = 0, al = 0, bh = 0, bl = 0;
    friend bool operator==(const BiosRegs&, const BiosRegs&) = default;
};

struct BiosCall {
    int interrupt = 0;
    BiosRegs in;
    friend bool operator==(const BiosCall&, const BiosCall&) = default;
};

class HandheldBios {
public:
    // Returns the registers as the firmware leaves them: unchanged here.
    BiosRegs call(int interrupt, BiosRegs in) {
        calls_.push_back({interrupt, in});
        return in;
    }
    const std::vector<BiosCall>& calls() const { return calls_; }

private:
    std::vector<BiosCall> calls_;
};

}  // namespace pc
