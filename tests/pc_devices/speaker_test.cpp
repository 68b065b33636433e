// PIT channel 2 and the speaker gate, heard through the recorder.
#include <gtest/gtest.h>

#include "pc/machine.h"

namespace pc {
namespace {

// Programs a tone through the PIT and speaker ports and checks the notes the backend receives.
// Port 0x42 takes the divisor as two bytes, low first: 1193 is 0x04A9 and goes out as A9, then 04.
// Sound also needs both low bits of port 0x61, so a test may set the tone and open the gate as
// separate steps.
void set_tone(Machine& m, std::uint16_t divisor) {
    m.outb(0x43, 0xB6);
    m.outb(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
    m.outb(0x42, static_cast<std::uint8_t>(divisor >> 8));
}

// The reference cast throws std::bad_cast if the backend is not a recorder.
SpeakerRecorder& recorder(Machine& m) { return dynamic_cast<SpeakerRecorder&>(m.speaker().backend()); }

TEST(Speaker, ToneSoundsWhileGateAndDataBitsAreSet) {
    Machine m;  // a virtual machine records its notes
    set_tone(m, 1193);
    EXPECT_EQ(m.speaker().channel2_divisor(), 1193);
    m.outb(0x61, static_cast<std::uint8_t>(m.inb(0x61) | 0x01));  // gate alone: silent
    EXPECT_TRUE(recorder(m).notes().empty());
    m.clock().advance_to(1000);
    m.outb(0x61, static_cast<std::uint8_t>(m.inb(0x61) | 0x03));
    m.clock().advance_to(251000);
    m.outb(0x61, static_cast<std::uint8_t>(m.inb(0x61) & ~0x03));
    ASSERT_EQ(recorder(m).notes().size(), 1u);
    const auto& n = recorder(m).notes()[0];
    // 1193182 Hz / 1193 = 1000.15 Hz.
    EXPECT_NEAR(n.frequency_hz, 1000.15, 0.01);
    EXPECT_EQ(n.start, 1000);
    EXPECT_EQ(n.end, 251000);
}

TEST(Speaker, NewDivisorWhileSoundingStartsANewNote) {
    Machine m;
    set_tone(m, 2712);  // 440 Hz
    m.outb(0x61, 0x03);
    m.clock().advance_to(100);
    // The gate stays open, so the new divisor alone closes the first note at 100 and opens the
    // second.
    set_tone(m, 1356);  // 880 Hz
    ASSERT_EQ(recorder(m).notes().size(), 2u);
    EXPECT_NEAR(recorder(m).notes()[0].frequency_hz, 440.0, 0.1);
    EXPECT_EQ(recorder(m).notes()[0].end, 100);
    EXPECT_NEAR(recorder(m).notes()[1].frequency_hz, 880.0, 0.1);
    EXPECT_LT(recorder(m).notes()[1].end, 0);  // still sounding
    m.outb(0x43, 0xB6);
    m.outb(0x42, 0x10);  // half a divisor changes nothing yet
    EXPECT_EQ(recorder(m).notes().size(), 2u);
}

TEST(Speaker, HostMachineIsSilentUntilGivenABackend) {
    Machine m(std::make_unique<HostClock>());
    EXPECT_NE(dynamic_cast<SilentSpeaker*>(&m.speaker().backend()), nullptr);
    auto rec = std::make_unique<SpeakerRecorder>();
    // Taken before the move below empties rec; the recorder itself stays at the same address under
    // its new owner.
    SpeakerRecorder& r = *rec;
    set_tone(m, 1193);
    m.outb(0x61, 0x03);
    m.speaker().set_backend(std::move(rec));  // picks up the tone already sounding
    ASSERT_EQ(r.notes().size(), 1u);
}

}  // namespace
}  // namespace pc
