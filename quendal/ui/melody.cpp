// The speaker, programmed through the interval timer's channel 2 and the gate at port 61h.
#include "quendal/ui/melody.h"

#include <algorithm>

#include "quendal/ui/ui_context.h"

namespace quendal {

namespace {

constexpr std::uint16_t kPitChannel2 = 0x42;
constexpr std::uint16_t kPitControl = 0x43;
constexpr std::uint16_t kSpeakerGate = 0x61;
constexpr std::uint8_t kChannel2SquareWave = 0xB6;
constexpr std::uint8_t kGateAndData = 0x03;

}  // namespace

void play_note(UiContext& app, int frequency_hz, int length) {
    if (frequency_hz <= 0) return;
    length = std::max<int>(length, kShortestNote);
    pc::Machine& machine = app.machine;
    // 1000 Hz gives 1198. The timer's counter has 16 bits, so very low tones are held at 65535: 18
    // Hz would need 66565.
    const std::int32_t divisor = std::clamp<std::int32_t>(kNoteClockHz / frequency_hz, 1, 0xFFFF);
    machine.outb(kPitControl, kChannel2SquareWave);
    // The control byte announces a low byte followed by a high byte, so the order matters: 1198 is
    // sent as AEh, then 04h.
    machine.outb(kPitChannel2, static_cast<std::uint8_t>(divisor & 0xFF));
    machine.outb(kPitChannel2, static_cast<std::uint8_t>(divisor >> 8));
    // The port's other bits are kept while the note sounds, and the old value is written back at
    // the end.
    const std::uint8_t gate = machine.inb(kSpeakerGate);
    machine.outb(kSpeakerGate, static_cast<std::uint8_t>(gate | kGateAndData));
    const std::int64_t start = machine.elapsed_ms();
    const std::int64_t hold = std::int64_t{length} * kNoteMsPerLength;
    while (std::int64_t{machine.elapsed_ms()} - start < hold) machine.idle();
    machine.outb(kSpeakerGate, gate);
}

void play_melody(UiContext& app, int n) {
    // Melodies count from 1, so the test guards the index n - 1.
    if (n < 1 || n > static_cast<int>(kMelodies.size())) return;
    for (const Note& note : kMelodies[static_cast<std::size_t>(n - 1)]) play_note(app, note.frequency_hz, note.length);
}

}  // namespace quendal
