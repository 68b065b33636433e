// PIT channel 2 and the speaker gate.
#include "pc/speaker.h"

namespace pc {

namespace {
constexpr std::uint16_t kChannel2 = 0x42;
constexpr std::uint16_t kControl = 0x43;
constexpr std::uint16_t kGate = 0x61;
}  // namespace

void SpeakerRecorder::tone_on(double frequency_hz, Micros now) {
    tone_off(now);
    notes_.push_back({frequency_hz, now, -1});
}

void SpeakerRecorder::tone_off(Micros now) {
    if (!notes_.empty() && notes_.back().end < 0) notes_.back().end = now;
}

Speaker::Speaker(IoBus& bus, const Clock& clock)
    : clock_(clock), claim_pit_(bus, kChannel2, 2, this), claim_gate_(bus, kGate, 1, this),
      backend_(std::make_unique<SilentSpeaker>()) {}

std::uint8_t Speaker::read(std::uint16_t port) {
    if (port == kGate) return port61_;
    return 0xFF;  // counter read-back is not modelled
}

void Speaker::write(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case kControl:
        // Only channel 2's control words concern the speaker; a new one restarts the
        // low-then-high byte order.
        if ((value & 0xC0) == 0x80) low_next_ = true;
        return;
    case kChannel2:
        if (low_next_) {
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
            low_next_ = false;
        } else {
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
            low_next_ = true;
            update();
        }
        return;
    case kGate:
        port61_ = value;
        update();
        return;
    default: return;
    }
}

void Speaker::set_backend(std::unique_ptr<SpeakerBackend> backend) {
    if (sounding_) backend_->tone_off(clock_.now());
    backend_ = backend ? std::move(backend) : std::make_unique<SilentSpeaker>();
    if (sounding_) backend_->tone_on(sounding_hz_, clock_.now());
}

// A tone sounds while the timer gate (bit 0) and the speaker data line (bit 1) are both on.
void Speaker::update() {
    bool on = (port61_ & 0x03) == 0x03;
    double hz = kPitHz / (divisor_ ? divisor_ : 65536.0);
    if (on && (!sounding_ || hz != sounding_hz_)) {
        backend_->tone_on(hz, clock_.now());
        sounding_ = true;
        sounding_hz_ = hz;
    } else if (!on && sounding_) {
        backend_->tone_off(clock_.now());
        sounding_ = false;
    }
}

}  // namespace pc
