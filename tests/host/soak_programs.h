#pragma once

// The seeded plans of a soak run: one segment after another, each at its own sample rate, bus
// layout, tempo and block-size pattern, with one module in focus (switched on, its settings and
// curves drawn at random) and the twelve program slots filled with variations of that program.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>

namespace kestrun::host::test::soak
{

enum Focus
{
    focusPhase,
    focusFreq,
    focusCorr,
    focusDyna,
    focusShaper,
    focusLfos,
    focusRecorder,
    focusEnvFollower,
    focusOctaver,
    focusEverything,
    focusCount
};

const char* focusName(int focus);

enum BlockPattern
{
    blocksRandom,       // every block its own size, 1..8192
    blocksFixed,        // one size for the whole segment
    blocksTinyAndLarge, // alternating 1..64 and 4097..8192
    blocksPowersOfTwo,  // 1, 2, 4 ... 8192 at random
    blockPatternCount
};

struct FftSettings
{
    int sizeChoice = 3, hopChoice = 3, windowChoice = 2;
    bool operator==(const FftSettings& o) const
    {
        return sizeChoice == o.sizeChoice && hopChoice == o.hopChoice &&
               windowChoice == o.windowChoice;
    }
    bool operator!=(const FftSettings& o) const { return !(*this == o); }
};

struct SegmentPlan
{
    int index = 0;
    int focus = focusPhase;
    double sampleRate = 44100.0;
    double bpm = 120.0;
    int beatsPerBar = 4;
    juce::AudioChannelSet mainInput = juce::AudioChannelSet::stereo();
    juce::AudioChannelSet sidechain = juce::AudioChannelSet::disabled();
    juce::AudioChannelSet output = juce::AudioChannelSet::stereo();
    FftSettings fft;
    bool removeLatency = false;
    bool monoProcessing = false;
    int blockPattern = blocksRandom;
    int fixedBlockSize = 512;
    float inputLevel = 0.25f;
    bool midiTriggeredLfo = false; // an LFO restarts on channel-2 notes
};

// The plan of segment `index`; the FFT settings of `previous` are kept two times in three.
SegmentPlan planSegment(juce::Random& random, int index, const SegmentPlan* previous);

// The next block size of the plan's pattern, 1..8192.
int nextBlockSize(juce::Random& random, const SegmentPlan& plan, juce::int64 blockIndex);

// Rewrites `root` (the plug-in's state as XML, taken from a fresh instance) into the segment's
// program, and stores twelve variations of it in the program slots with MIDI switching on.
void writeProgram(juce::XmlElement& root, const SegmentPlan& plan, juce::Random& random);

// Draws other FFT settings into a saved state, as a preset or a restored session brings them.
FftSettings changeFftSettings(juce::XmlElement& root, juce::Random& random);

// Damages a saved state as a corrupt session would: a few attributes anywhere in the program
// (root settings, module sections, curve points, routes, slot choice) take values no edit
// writes: not-a-number, infinities, huge or negative numbers, text. Returns how many changed.
int damageState(juce::XmlElement& root, juce::Random& random);

// Host parameters and how a segment automates each: switches are on with the given probability,
// the focus module's switches mostly on. Latency-affecting switches change the modulation delay
// while "Minimum Latency" is on.
struct LanePlan
{
    const char* id;
    bool isSwitch;
    float onProbability;
    bool affectsLatency;
};
std::vector<LanePlan> automationLanes(const SegmentPlan& plan);

} // namespace kestrun::host::test::soak
