#pragma once

// A seeded soak run of the built VST3, as a host drives it for a long session: segment after
// segment (sample rate, bus layout, tempo, module in focus: soak_programs.h), blocks of random
// size with random automation and MIDI on an audio thread, program-slot switches by MIDI, and
// meanwhile state saves and restores on the message thread. It watches for non-finite output,
// allocations on the audio thread outside the blocks in which a slot switch loads a program,
// JUCE assertions on either side, and slot switches that never load.

#include "soak_programs.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <vector>

namespace kestrun::host::test::soak
{

struct SoakOptions
{
    juce::int64 seed = 1;
    double wallSeconds = 5.0;
    // Called on the message thread now and then with a line on how far the run is.
    std::function<void(const juce::String&)> progress;
};

struct SlotLoad
{
    int segment = 0;
    juce::int64 block = 0; // within the segment
    int slot = 0;
    int allocations = 0, frees = 0;
};

struct SoakFigures
{
    juce::int64 seed = 0;
    double wallSeconds = 0.0;
    double audioSeconds = 0.0;
    juce::int64 blocks = 0;
    juce::int64 splitBlocks = 0; // above 4096 samples
    int segments = 0;
    std::array<double, focusCount> audioSecondsByFocus{};

    int switchNotes = 0;
    std::vector<SlotLoad> slotLoads; // the blocks in which a slot switch loaded its program
    int saves = 0, restores = 0, fftRestores = 0, damagedRestores = 0;
    float outputPeak = 0.0f;

    // Faults.
    juce::int64 nonFiniteSamples = 0;
    int nonFiniteBlocks = 0;
    int unexpectedAllocationBlocks = 0;
    juce::int64 unexpectedAllocations = 0, unexpectedFrees = 0;
    int assertions = 0;
    int lostSwitches = 0;
    juce::StringArray faultNotes; // the first of them, each with its segment and block

    juce::int64 faults() const
    {
        return nonFiniteBlocks + unexpectedAllocationBlocks + assertions + lostSwitches;
    }
    juce::String describe() const;
};

// [message] Loads the bundle and runs the soak for about options.wallSeconds (every focus at
// least once, however short the time).
SoakFigures runSoak(const SoakOptions& options);

} // namespace kestrun::host::test::soak
