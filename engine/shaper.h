#pragma once
// The oversampled Bezier wave-shaper: an odd-symmetric transfer curve after an input gain
// (drive), then an output gain, optional compensation by the curve's peak, and a crossfade with
// the dry signal by the curve's effective amount; optionally at 2x to 16x oversampling.
//
// Entry point for block processing ([audio]):
//   process(block, curve, mono, mod)  channel 0 and, unless mono, channel 1 of the block, in
//   place. `curve` is the shaper curve (cv_shaper), whose published copy the block evaluates (it
//   passes through the origin, so the odd transfer has no jump at zero), or a stand-in with its
//   reading surface: valueAt(double, bool), peakValue, dryWet, dryWetScale and modAmount
//   (atomics). `mod` carries the Drive and
//   Shaper modulation, one value per base-rate sample, and receives their display histories.
//
// Threads: settings are atomics written by the options menu, the toolbar's mono toggle or load().
// setOversampling() only stores the wanted oversampler; the audio thread takes it at the start of
// its next block, so one block is always up- and down-sampled by the same oversampler and no
// lock is taken anywhere.

#include "basics/numeric.h"
#include "engine/env_detector.h"
#include "engine/transfer_curve.h"
#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <cmath>
#include <memory>

// Four oversamplers for two channels: 2x, 4x, 8x and 16x (1 to 4 half-band polyphase IIR
// stages, maximum quality).
struct OVERSAMPLERS
{
    OVERSAMPLERS();
    std::unique_ptr<juce::dsp::Oversampling<float>> byFactor[4];
};

// Per-block modulation of the shaper. Null inputs mean the destination is not active.
struct SHAPER_MOD
{
    const float* drive = nullptr;   // Drive sum per base-rate sample, clipped to -1..1 here
    const float* shaper = nullptr;  // Shaper sum per base-rate sample, clamped to 0..1 here
    float* driveHistory = nullptr;  // out: (m + 1) / 2, or 1 while Drive is inactive
    float* shaperHistory = nullptr; // out: the curve's effective amount
};

class SHAPER
{
  public:
    SHAPER();

    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    // Chooses the oversampler of ovr_factor in the set for `monoSet`; the audio thread takes it
    // at its next block start. [any]
    void setOversampling(bool monoSet);

    template <typename Curve>
    void process(juce::dsp::AudioBlock<float> block, Curve& curve, bool mono,
                 const SHAPER_MOD& mod = {}); // [audio]

    // The oversampling factor the last block used (1 when off). [any]
    int getActiveFactor() const { return activeFactor.load(std::memory_order_relaxed); }

    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                         // [any]

    std::atomic<float> inGainDb{0.0f}; // "In_gain_DB"
    float inGain = 1.0f;
    float inGainSmoothed = 1.0f;
    std::atomic<float> outGainDb{0.0f}; // "Out_gain_DB"
    float outGain = 1.0f;
    float outGainSmoothed = 1.0f;
    std::atomic<bool> autoCompensate{true}; // "Auto_comp_cv"
    std::atomic<bool> oversamplingOn{false};
    std::atomic<int> ovrFactor{0}; // "ovr_factor": 0 2x, 1 4x, 2 8x, 3 16x
    double sampleRate = 44100.0;
    std::atomic<bool> mono{false};
    std::atomic<bool> hiQBezier{false}; // "HI_Q_BEZIER"
    const juce::StringArray factorNames{"2x", "4x", "8x", "16x"};
    OVERSAMPLERS stereoSet;
    OVERSAMPLERS monoSet;
    ENV_DETECTOR inputMeter;
    ENV_DETECTOR outputMeter;

  private:
    // Takes the wanted oversampler at a block start. [audio]
    void pickUpOversampler();
    // The block's input and output gains, each smoothed once per block; returns the output gain
    // over the auto-compensation divisor of a curve peaking at peakValue. [audio]
    float updateGains(float peakValue);

    // Index of the wanted oversampler: set (0 stereo, 4 mono) + factor index.
    std::atomic<int> wanted{0};
    int activeIndex = 0;
    juce::dsp::Oversampling<float>* current = nullptr; // audio thread only
    std::atomic<int> activeFactor{1};
};

template <typename Curve>
void SHAPER::process(juce::dsp::AudioBlock<float> block, Curve& curve, bool monoBlock,
                     const SHAPER_MOD& mod)
{
    const int n = (int)block.getNumSamples();
    const int channels = monoBlock ? 1 : juce::jmin(2, (int)block.getNumChannels());
    if (n == 0 || channels == 0)
        return;
    pickUpOversampler();
    auto base = block.getSubsetChannelBlock(0, (size_t)channels);

    const bool oversample = oversamplingOn.load(std::memory_order_relaxed);
    juce::dsp::AudioBlock<float> work = oversample ? current->processSamplesUp(base) : base;
    const int k = oversample ? (int)current->getOversamplingFactor() : 1;
    activeFactor.store(k, std::memory_order_relaxed);

    const auto read = readTransferShape(curve);
    const auto& shape = *read;
    const float o = updateGains((float)shape.peakValue);

    const bool hq = hiQBezier.load(std::memory_order_relaxed);
    const float dryWetFactor = appliedDryWet(curve);
    float modAmount = curve.modAmount.load(std::memory_order_relaxed);

    for (int c = 0; c < channels; ++c)
    {
        auto* x = work.getChannelPointer((size_t)c);
        float drive = inGainSmoothed;
        float a = modAmount * dryWetFactor;
        for (int s = 0, j = 0; s < n * k; ++s)
        {
            const bool baseSample = s % k == 0;
            if (baseSample)
            {
                j = s / k;
                float m = 0.0f;
                if (mod.drive != nullptr)
                {
                    m = clampSafe(mod.drive[j], -1.0f, 1.0f);
                    drive = inGainSmoothed * std::pow(10.0f, 12.0f * m / 20.0f);
                }
                if (mod.shaper != nullptr)
                {
                    modAmount = clamp01(mod.shaper[j]);
                    a = modAmount * dryWetFactor;
                }
                if (c == 0)
                {
                    if (mod.driveHistory != nullptr)
                        mod.driveHistory[j] =
                            mod.drive != nullptr ? clamp01((m + 1.0f) * 0.5f) : 1.0f;
                    if (mod.shaperHistory != nullptr)
                        mod.shaperHistory[j] = a;
                }
            }
            const float in = x[s];
            const float v = in * drive;
            if (baseSample)
                inputMeter.process(c, std::abs(juce::jlimit(-1.0f, 1.0f, v)));
            const float shaped = (float)shape.valueAt((double)std::abs(v), hq);
            const float F = v > 0.0f ? shaped : (v < 0.0f ? -shaped : 0.0f);
            const float y = F * o * a + in * (1.0f - a);
            if (baseSample)
                outputMeter.process(c, std::abs(juce::jlimit(-1.0f, 1.0f, y)));
            x[s] = y;
        }
    }
    if (mod.shaper != nullptr)
        curve.modAmount.store(modAmount, std::memory_order_relaxed);

    if (oversample)
        current->processSamplesDown(base);
    inputMeter.publish();
    outputMeter.publish();
}
