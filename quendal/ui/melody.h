// Alarm tones on the PC speaker: one note through channel 2 of the interval timer, and the
// seven five-note melodies.
#pragma once
#include <array>
#include <cstdint>

namespace quendal {

struct UiContext;

struct Note {
    std::int16_t frequency_hz;  // 0: a rest
    std::int16_t length;        // length value of the table
};

using Melody = std::array<Note, 5>;

// Melodies 1 to 7 (index 0 is melody 1).
inline constexpr std::array<Melody, 7> kMelodies{{
    {{{1000, 150}, {0, 20}, {1100, 150}, {0, 20}, {1200, 150}}},
    {{{1200, 150}, {0, 20}, {1100, 150}, {0, 20}, {1000, 150}}},
    {{{1200, 150}, {0, 20}, {1100, 150}, {0, 20}, {1200, 150}}},
    {{{1000, 100}, {1100, 100}, {1200, 100}, {1100, 100}, {1000, 100}}},
    {{{1200, 300}, {0, 20}, {1000, 600}, {0, 20}, {0, 20}}},
    {{{1200, 150}, {0, 20}, {1100, 150}, {0, 20}, {1200, 150}}},
    {{{1200, 150}, {0, 20}, {1100, 150}, {0, 20}, {1200, 150}}},
}};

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
