// Channel 2 of the 8253 interval timer (ports 0x42, 0x43) and the speaker gate (port 0x61).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/clock.h"
#include "pc/io_bus.h"

namespace pc {

// Port writes set a divisor and a gate byte, and update() turns the two into tone_on and tone_off
// calls on the one owned backend, stamped with the clock. A change of pitch while sounding arrives
// as another tone_on with no tone_off between, so a backend must end the old note itself.
class SpeakerBackend {
public:
    virtual ~SpeakerBackend() = default;
    virtual void tone_on(double frequency_hz, Micros now) = 0;
    virtual void tone_off(Micros now) = 0;
};

// Keeps every note played, for tests.
class SpeakerRecorder final : public SpeakerBackend {
public:
    struct Note {
        double frequency_hz;
        Micros start;
        Micros end;
    };  // end < 0 while sounding
    void tone_on(double frequency_hz, Micros now) override;
    void tone_off(Micros now) override;
    const std::vector<Note>& notes() const { return notes_; }
    void clear() { notes_.clear(); }

private:
    std::vector<Note> notes_;
};

class SilentSpeaker final : public SpeakerBackend {
public:
    void tone_on(double, Micros) override {}
    void tone_off(Micros) override {}
};

class Speaker final : public IoDevice {
public:
    static constexpr double kPitHz = 1193182.0;
    Speaker(IoBus& bus, const Clock& clock);
    std::uint8_t read(std::uint16_t port) override;
    void write(std::uint16_t port, std::uint8_t value) override;
    // Null selects silence. A tone in progress ends on the old backend and restarts on the new
    // one; references from backend() dangle afterwards.
    void set_backend(std::unique_ptr<SpeakerBackend> backend);
    SpeakerBackend& backend() { return *backend_; }
    std::uint16_t channel2_divisor() const { return divisor_; }
    std::uint8_t port61() const { return port61_; }

private:
    void update();
    const Clock& clock_;
    PortClaim claim_pit_;
    PortClaim claim_gate_;
    std::unique_ptr<SpeakerBackend> backend_;
    // 0 counts as 65536, about 18.2 Hz; 1193 gives about 1000 Hz.
    std::uint16_t divisor_ = 0;
    std::uint8_t port61_ = 0;
    // Which half the next write to 0x42 fills; the low byte alone does not call update().
    bool low_next_ = true;
    bool sounding_ = false;
    // Compared in update() so that rewriting the same divisor does not restart the note.
    double sounding_hz_ = 0;
};

}  // namespace pc
