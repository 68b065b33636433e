// An in-process null-modem cable: DTR -> DSR and DCD, RTS -> CTS, crossed. Bytes arrive at the
// other end when their sender finishes them; when the two ends' formats differ they arrive
// garbled, as a real receiver would sample them. Faults can be injected at set rates.
// On the virtual clock a byte overwrites one its receiver has not read (an overrun); on the
// host clock, where lateness is the host's and not the line's, it waits for the read, and the
// cable paces itself as a host port does: a UART hands it characters as they start, and they
// arrive a character time apart, the bytes on their way to an end taken together by one event
// that may run late until the last of them is due (a promised wait takes them on one wake-up).
#pragma once
#include <cstdint>
#include <memory>
#include <random>

#include "pc/scheduler.h"
#include "pc/serial_line.h"

namespace pc {

struct FaultSettings {
    double drop = 0.0;     // chance a byte is lost
    double corrupt = 0.0;  // chance one bit of a byte is flipped
    double delay = 0.0;    // chance a byte is held back ...
    Micros max_delay = 0;  // ... by up to this long (order is kept)
    std::uint64_t seed = 1;
};

// The byte a receiver at `rx` reads when a sender at `tx` sends `byte`; sets `framing_error`.
std::uint8_t sample_mismatched(std::uint8_t byte, const LineFormat& tx, const LineFormat& rx, bool& framing_error);

class NullModem {
public:
    NullModem(Scheduler& scheduler, const Clock& clock, FaultSettings faults = {});
    ~NullModem();
    NullModem(const NullModem&) = delete;
    NullModem& operator=(const NullModem&) = delete;

    SerialEndpoint& a();
    SerialEndpoint& b();
    void set_faults(const FaultSettings& faults);

    struct Counters {
        std::uint64_t sent = 0, dropped = 0, corrupted = 0, delayed = 0, garbled = 0;
    };
    const Counters& counters() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc
