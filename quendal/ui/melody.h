// Alarm tones on the PC speaker: one note through channel 2 of the interval timer, and the
// seven five-note melodies.
#pragma once
#include <cstdint>

namespace quendal {

struct UiContext;

// Shortest length a sounding note is given.
constexpr std::int16_t kShortestNote = 75;
// Milliseconds of elapsed time per length unit. The notes are held this long so that an
// alarm can be heard on a host's speaker or terminal bell (a hundredth of a millisecond per
// unit would be a click at best).
constexpr int kNoteMsPerLength = 1;
// The divisor is taken from this clock rate rather than the timer's nominal 1193180 Hz.
constexpr std::int32_t kNoteClockHz = 1198180;

// Sounds one note; a frequency of 0 or below does nothing (a rest makes no pause).
void play_note(UiContext& app, int frequency_hz, int length);
// Plays melody n (1 to 7); any other number does nothing.
void play_melody(UiContext& app, int n);

}  // namespace quendal
