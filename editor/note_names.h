#pragma once
// Note numbers, frequencies and note names. The note scale of the names has A 440 Hz at 57
// (octave 4); MIDI numbers have it at 69. Plain functions in double precision, any thread.

#include <juce_core/juce_core.h>
#include <string>

// The ratio of one equal-tempered semitone, 2^(1/12).
inline constexpr double semitoneRatio = 1.0594630943592953;

// log2(f / 440) x 12 + 57: the note number that noteNameText names.
double noteFromFrequency(double frequency);
// log2(f / 440) x 12 + 69.
double midiNoteFromFrequency(double frequency);
// The frequency of MIDI note n when note 69 sounds at reference.
double noteToFrequency(double note, double reference);
double noteTransposeFrequency(double semitones, double frequency);

// The name of the nearest note with its octave ("A_4" for 57, "C_0" for 0), followed by a space
// and the cents off it when they round to anything but 0 ("A_4 20" for 57.2). "nan" below
// octave -5 and for input that is not finite or lies beyond the int range.
std::string noteNameText(double note);
juce::String noteNameTextTwoOctavesDown(double note);
