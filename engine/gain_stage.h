#pragma once
// Input and master gain stages: volume, mute, limiter and peak meter.
//
// Threads: the settings (volume, mute, limiter values) are written by the host parameters, the
// toolbar pots and the limiter menu on the message thread and read once per block by the audio
// thread. A limiter edit ends with update(), which only raises a flag: the audio thread
// re-applies the limiter settings at its next block start, so the limiter never runs with a
// half-updated set. The editor reads the meter and the peak readouts as published single values.

#include "basics/constants.h"
#include "engine/peak_limiter.h"
#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <cstdint>

class PEAK_METER
{
  public:
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    // Runs the meter ballistics over the processed block and publishes its largest value. [audio]
    void process(const juce::dsp::AudioBlock<const float>& block);
    // The last block as a meter position: -20 dB and below read 0, 0 dB and above read 1. [any]
    float position() const;
    // The volume pot's click: the meter reads silence until the next block. [message]
    void clear() { envelopePeak.store(0.0f, std::memory_order_relaxed); }

    std::atomic<float> blockPeak{0.0f};
    std::atomic<int> numChannels{2};
    float attackMs = 1.0f;
    float releaseMs = 600.0f;
    // Sized channels x maximum block at prepare; the audio thread rewrites it every block, so the
    // editor reads envelopePeak instead.
    juce::AudioBuffer<float> envelope;
    // Largest absolute value of the envelope of the last block.
    std::atomic<float> envelopePeak{0.0f};

  private:
    // Peak ballistics per channel: on |x|, y = |x| + c (y - |x|) with c the attack constant
    // while |x| is above y, else the release constant; the states snap to 0 below 1e-8 after
    // each block. The framework's filter computes the same, one call per sample.
    static constexpr int maxChannels = 2;
    float attackConstant = 0.0f, releaseConstant = 0.0f;
    float level[maxChannels] = {};
};

class GAIN_STAGE
{
  public:
    explicit GAIN_STAGE(bool isMaster);

    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    // Asks the audio thread to take the limiter settings (and clear its envelope) at its next
    // block start. [any]
    void update() { raise(limiterDirty); }
    // Volume ramp, limiter, meter, block peak, peak hold and over readout over every channel
    // of the block, in place. [audio]
    void process(const juce::dsp::ProcessContextReplacing<float>& context);
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                         // [any]

    const bool isMaster;
    std::atomic<float> volume{1.0f};      // "VOL", linear
    std::atomic<bool> mute{false};        // "MUTE"
    std::atomic<bool> lmIsOn;             // "LM_is_on"
    std::atomic<float> lmThr{-0.5f};      // "LM_thr", dB
    std::atomic<float> lmRelease{100.0f}; // "LM_release", ms
    std::atomic<float> lmAttack{0.05f};   // "LM_attack", ms

    // Editor readouts.
    std::atomic<float> peakReadout{0.0f}; // last block peak, an over held for overHoldMs
    std::atomic<float> peakHold{0.0f};
    BYTE_FLAG peakHoldChanged{0};
    static constexpr int64_t overHoldMs = 200;

    PEAK_METER meter;

  private:
    void applyLimiterSettings(); // [audio] or prepare

    BYTE_FLAG limiterDirty{0};
    double sampleRate = 44100.0;
    // Hold times count samples, not wall-clock time, so offline renders behave as real time.
    int64_t samplesSincePeak = 0;
    int64_t peakHoldSamples = 44100;
    int64_t samplesSinceOver = 0;
    int64_t overHoldSamples = 8820;
    bool overSeen = false;
    juce::dsp::Gain<float> gain;
    PEAK_LIMITER limiter;
};
