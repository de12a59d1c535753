#pragma once
// Tempo clocks: positions within tempo-synced cycles, and the host transport as last read.

#include "basics/roles.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

class TCLOCK
{
  public:
    static constexpr int maxBlock = kestrun_limits::maxHostBlock;
    // Read indices never leave the scope history.
    static constexpr int lastHistoryIndex = kestrun_limits::scopeLength - 1;

    // Re-derives every tempo-dependent value; an equal tempo changes nothing. [audio]
    void setTempo(double newBpm);
    // The same, also for an equal tempo (after a sample-rate change). [audio]
    void applyTempo(double newBpm);
    void setCycleBeats(double beats);
    // beats -1 takes the position from the sample counter. Returns cyclePosSamples. [audio]
    double setPosition(double beats);
    void setSamplePosition(double samples);
    double samplesToWrap(double samples) const;
    // Fills the first n entries of both read-index tables (n at most maxBlock). [audio]
    void buildReadIndices(int n);
    // Phase 0..1 of a looping clock at the block start, counting `latency` samples back. [audio]
    double loopPhaseAt(double latency) const;
    // Moves a negative sample counter forward by whole cycles. [audio]
    void wrapCounterNonNegative();

    // The tempo and the values derived from it are also written by the editor's scope on the
    // message thread (its note sync tunes clock 1) while the audio thread runs the clock; the
    // sample rate is read there. All single values: relaxed atomics.
    std::atomic<double> sampleRate{44100.0};
    int64_t sampleCounter = 0;
    // Phase 0..1 at the block start; the curve editor's play head reads it while the audio
    // thread writes it.
    std::atomic<double> blockPhase{0.0};
    double phase = 0.0;
    double lastPhase = 0.0;
    double positionBeats = 0.0;
    // Starts off 150 so that a first tempo of 150 still derives the values below.
    std::atomic<double> bpm{150.1};
    double cyclePos = 0.0;
    double cyclePosSamples = 0.0;
    double samplePos = 0.0;
    double samplesToWrapAt = 0.0;
    // Written by loads and the editor's menus on the message thread (trigger mode, sync rate)
    // while the audio thread runs the clock: atomics.
    std::atomic<bool> loop{true};
    std::atomic<double> cycleBeats{1.0};
    std::atomic<double> cycleSamples{16384.0};
    std::atomic<double> secondsPerBeat{60.0 / 161.5};
    std::atomic<double> msPerBeat{1000.0 * 60.0 / 161.5};
    std::atomic<double> samplesPerBeat{16384.0};
    juce::String label;
    int readIndex[maxBlock] = {};
    int readIndexFromMark[maxBlock] = {};
    // readIndexFromMark before the pin to the history's end: the recorder's position, which may
    // lie beyond the scope history when a cycle is longer than it.
    int64_t positionFromMark[maxBlock] = {};
};

// The value wrapped into [0, cycle) exactly as std::fmod does for the values it is given, without
// the division for a value less than two cycles in (a clock advancing sample by sample).
inline double wrapIntoCycle(double value, double cycle)
{
    if (value >= 0.0 && value < cycle)
        return value;
    // value - cycle is exact here (the two are within a factor of two), as fmod's result is.
    if (value >= cycle && value < 2.0 * cycle)
        return value - cycle;
    return std::fmod(value, cycle);
}

using TRANSPORT_INFO = juce::AudioPlayHead::CurrentPositionInfo;

class TCLOCKS
{
  public:
    TCLOCKS();
    void setSampleRate(double rate); // [audio] or [message]
    // Follows the host position less latencySamples; nothing happens without a play head. [audio]
    void update(int latencySamples, juce::AudioPlayHead* playHead);
    // The same from a position already read this block (an empty one changes nothing), for the
    // part of the block that starts offsetSamples after the position's sample. [audio]
    void update(int latencySamples,
                const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                int offsetSamples = 0);
    // Copies the fields the host provides; non-finite values are ignored. [audio]
    void readPosition(const juce::AudioPlayHead::PositionInfo& position);
    // Free-running at 150 bpm (the stand-alone application): the host clock and the LFO
    // clocks. [audio]
    void runFree();

    // Indexed by clock_role.
    std::array<TCLOCK, clock_role::count> clocks;
    bool isPlaying = false;
    TRANSPORT_INFO transport;
};
