#pragma once
// Dynamics with a drawn transfer curve: a level detector (attack, hold, release, peak or RMS)
// maps each channel's level through the dynamics curve; the ratio of the curve's output level to
// the detected level is the gain applied to the sample.
//
// Entry point for block processing ([audio]):
//   process(block, curve, mono)  channel 0 and, unless mono, channel 1 of the block, in place.
//   `curve` is the dynamics curve (cv_dyna), whose published copy the block evaluates (it passes
//   through the origin), or a stand-in with the same reading surface: valueAt(double x,
//   bool highQuality) returning 0..1, peakValue, dryWet (atomic) and dryWetScale (pointer to the
//   global factor).
//
// Threads: settings are atomics written by the options menu or load(). A time edit ends with
// updateTimes(), which only raises a flag: the audio thread recomputes the detector's
// coefficients at its next block start, so they always arrive whole.

#include "basics/constants.h"
#include "basics/numeric.h"
#include "engine/env_detector.h"
#include "engine/transfer_curve.h"
#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <cmath>
#include <cstdint>

// What the dynamics detector follows: the peak level or the RMS level.
namespace dyna_level
{
enum : int
{
    peak = 0,
    rms = 1
};
} // namespace dyna_level

struct DYNA_DETECTOR
{
    float env[2] = {};
    double sampleRate = 44100.0;
    double expFactor = -6283.185307179586 / 44100.0;
    float attackMs = 1.0f;
    float releaseMs = 100.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    int levelType = dyna_level::peak;
    int holdCount[2] = {};
    int64_t holdSamples = 0;
};

class DYNA
{
  public:
    static constexpr int displayLength = kestrun_limits::maxHostBlock;

    DYNA();

    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    // Asks the audio thread to take the attack, hold, release and peak/RMS settings. [any]
    void updateTimes() { raise(timesDirty); }

    template <typename Curve>
    void process(juce::dsp::AudioBlock<float> block, Curve& curve, bool mono); // [audio]

    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                         // [any]

    // Output level (before the division into a gain) of channel 0 for the first displayLength
    // samples of the last block; read by block processing on the audio thread for the scope.
    float display[displayLength] = {};
    std::atomic<float> attackMs{0.1f};   // "DYNA_ATTACK_MS"
    std::atomic<float> holdMs{10.0f};    // "DYNA_HOLD_MS"
    std::atomic<float> releaseMs{60.0f}; // "DYNA_RELEASE_MS"
    std::atomic<bool> makeUp{false};     // "DYNA_MAKE_UP"
    std::atomic<float> amount{1.0f};     // "DYNA_AMOUNT"
    std::atomic<float> outDb{0.0f};      // "DYNA_OUT_DB"
    std::atomic<float> inDb{0.0f};       // "DYNA_IN_DB"
    std::atomic<bool> peakRms{false};    // "DYNA_PEAK_RMS": false peak, true RMS
    std::atomic<bool> hiQBezier{false};  // "HI_Q_BEZIER"
    ENV_DETECTOR inputMeter;
    ENV_DETECTOR outputMeter;
    DYNA_DETECTOR detector;

  private:
    void applyTimes(); // [audio] or prepare
    BYTE_FLAG timesDirty{0};
};

template <typename Curve>
void DYNA::process(juce::dsp::AudioBlock<float> block, Curve& curve, bool mono)
{
    const int n = (int)block.getNumSamples();
    if (n == 0 || block.getNumChannels() == 0)
        return;
    if (takeFlag(timesDirty))
        applyTimes();

    const double d = appliedDryWet<double>(curve) * (double)amount.load(std::memory_order_relaxed);
    const double e = 1.0 - d;
    const float go = (float)(std::pow(10.0, outDb.load(std::memory_order_relaxed) / 20.0) * d + e);
    const float gi = (float)(std::pow(10.0, inDb.load(std::memory_order_relaxed) / 20.0) * d + e);
    const bool rms = detector.levelType == dyna_level::rms;
    const bool hq = hiQBezier.load(std::memory_order_relaxed);
    const auto read = readTransferShape(curve);
    const auto& shape = *read;
    const float makeUpDivisor =
        makeUp.load(std::memory_order_relaxed) ? peakDivisor((float)shape.peakValue) : 1.0f;
    const float df = (float)d, ef = (float)e;

    const int channels = mono ? 1 : juce::jmin(2, (int)block.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = block.getChannelPointer((size_t)ch);
        float& env = detector.env[ch];
        int& hold = detector.holdCount[ch];
        for (int s = 0; s < n; ++s)
        {
            const float x = gi * samples[s];
            const float ax = std::abs(x);
            inputMeter.process(ch, ax);

            const float b = rms ? x * x : ax;
            float c;
            if (b > env)
            {
                c = detector.attackCoef;
                hold = 0;
            }
            else if (hold > detector.holdSamples)
                c = detector.releaseCoef;
            else
            {
                ++hold;
                c = hold > detector.holdSamples ? detector.releaseCoef : 1.0f;
            }
            env = (env - b) * c + b;
            const float L = rms ? std::sqrt(env) : env;

            const float F = (float)shape.valueAt((double)L, hq) / makeUpDivisor;
            const float G = (F * df + L * ef) * go;
            if (ch == 0 && s < displayLength)
                display[s] = G;

            float g = L > 0.0f ? G / L : 0.0f;
            if (L < 0.01f)
                g *= L / 0.01f; // the gain fades to 0 toward silence
            const float y = g * x;
            outputMeter.process(ch, std::abs(y));
            samples[s] = y;
        }
    }
    inputMeter.publish();
    outputMeter.publish();
}
