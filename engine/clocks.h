#pragma once
// Tempo clocks: positions within tempo-synced cycles, and the host transport as last read.

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <cstdint>

class TCLOCK
{
public:
    // Re-derives every tempo-dependent value from bpm and the sample rate.
    void setTempo(double newBpm);
    void setCycleBeats(double beats);

    double sampleRate = 44100.0;
    int64_t sampleCounter = 0;
    double blockPhase = 0.0;
    double phase = 0.0;
    double lastPhase = 0.0;
    double positionBeats = 0.0;
    double bpm = 150.1;
    double cyclePos = 0.0;
    double cyclePosSamples = 0.0;
    double samplePos = 0.0;
    double samplesToWrapAt = 0.0;
    bool loop = true;
    double cycleBeats = 1.0;
    double cycleSamples = 16384.0;
    double secondsPerBeat = 60.0 / 161.5;
    double msPerBeat = 1000.0 * 60.0 / 161.5;
    double samplesPerBeat = 16384.0;
    juce::String label;
    int readIndex[4096] = {};
    int readIndexFromMark[4096] = {};
};

using TRANSPORT_INFO = juce::AudioPlayHead::CurrentPositionInfo;

class TCLOCKS
{
public:
    TCLOCKS();
    void setSampleRate(double rate); // [any]

    std::array<TCLOCK, 5> clocks;
    bool isPlaying = false;
    TRANSPORT_INFO transport;
};
