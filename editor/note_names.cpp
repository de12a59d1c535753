/*
 * Converts between frequencies, note numbers and note names with logarithm and power formulas
 * around A 440 Hz; the names index the noteNames table by pitch class.
 */
#include "editor/note_names.h"
#include "basics/keys.h"

#include <cmath>
#include <limits>

double noteFromFrequency(double frequency)
{
    // For 880 Hz, log2(2) is 1, so the result is 12 + 57 = 69, an octave above A 440 on this
    // scale.
    return std::log2(frequency / 440.0) * 12.0 + 57.0;
}

double midiNoteFromFrequency(double frequency)
{
    return std::log2(frequency / 440.0) * 12.0 + 69.0;
}

double noteToFrequency(double note, double reference)
{
    // Note 81 with reference 440 gives ratio^12 = 2, so 880 Hz.
    return std::pow(semitoneRatio, note - 69.0) * reference;
}

double noteTransposeFrequency(double semitones, double frequency)
{
    return std::pow(semitoneRatio, semitones) * frequency;
}

std::string noteNameText(double note)
{
    // Rounded to the nearest int below: anything outside that range has no name.
    constexpr double lowest = (double)std::numeric_limits<int>::min() + 1.0;
    constexpr double highest = (double)std::numeric_limits<int>::max() - 1.0;
    if (!std::isfinite(note) || note < lowest || note > highest)
        return "nan";
    const int nearest = (int)std::round(note);
    const int octave = nearest / 12;
    if (octave < -5)
        return "nan";
    // Adding 12 before the second % keeps the index in 0..11 for negative notes: -13 % 12 is -1,
    // giving 11.
    const int name = ((nearest % 12) + 12) % 12;
    std::string text = std::string(noteNames[name]) + std::to_string(octave);
    // The offset from the rounded note, in cents, lies within -50..50: 57.2 rounds to 57, giving
    // 20.
    const int cents = (int)std::round((note - (double)nearest) * 100.0);
    if (cents != 0)
        text += " " + std::to_string(cents);
    return text;
}

juce::String noteNameTextTwoOctavesDown(double note)
{
    // Subtracting 24 names the note two octaves lower.
    return juce::String(noteNameText(note - 24.0));
}
