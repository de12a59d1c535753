#pragma once
// The envelope follower ("Env", the fourth modulation source): the level of the side-chain or
// the main input as a 0..1 control signal, with an optional pre-filter.
//
// Settings are atomics written by the message thread (menu, state loads). A change that needs
// new coefficients (times, filter) only raises a flag; the audio thread applies it at the start
// of its next block, so it never sees a half-written filter.

#include "basics/constants.h"
#include "engine/delay_ring.h"
#include "engine/mod_matrix.h"
#include <juce_dsp/juce_dsp.h>
#include <atomic>

// The optional high-, low- or band-pass before the level detector: one biquad in transposed
// direct form II, designed with the framework's formulas.
class ENV_PRE_FILTER
{
  public:
    enum Type
    {
        HP = 0,
        LP = 1,
        BP = 2
    };
    static constexpr int numTypes = 3;
    // Stored values are clamped into these ranges; the design also keeps the frequency below
    // Nyquist for the sample rate in use, so the biquad is always stable.
    static constexpr float minFreq = 20.0f, maxFreq = 20000.0f;
    static constexpr float minQ = 0.1f, maxQ = 10.0f;
    static constexpr float maxFreqOverRate = 0.45f;

    // Marks the coefficients for a redesign at the next block. [any]
    void update() { raise(dirty); }
    // Designs for activeType, freq and q at the given rate. [audio] or [message] before playing
    void design(double sampleRate);
    void reset() { s1 = s2 = 0.0f; }
    void process(float* samples, int n); // [audio]

    // Coefficients b0, b1, b2, a1, a2 (a0 normalised to 1).
    const std::array<float, 5>& coefficients() const { return coeffs; }

    inline static const juce::StringArray typeNames{"HP", "LP", "BP"};
    std::atomic<int> activeType{LP};
    std::atomic<bool> usePreFilter{false};
    std::atomic<int> type{LP};
    std::atomic<float> freq{200.0f};
    std::atomic<float> q{0.707f};
    BYTE_FLAG dirty{1};

  private:
    std::array<float, 5> coeffs{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float s1 = 0.0f, s2 = 0.0f;
};

class TENV_FOLLOWER : public Tmods
{
  public:
    static constexpr int maxBlock = kestrun_limits::maxHostBlock;
    enum Source
    {
        SIDECHAIN = 0,
        MAIN = 1
    };
    static constexpr float minTimeMs = 0.0f, maxTimeMs = 5000.0f;
    static constexpr float minGain = 0.0f, maxGain = 100.0f;

    TENV_FOLLOWER();

    // Sizes the mono buffer, prepares the detector and redesigns the pre-filter for the new
    // rate. [audio] or [message]
    void prepare(const juce::dsp::ProcessSpec& spec);
    // Applies attackMs and releaseMs to the detector at the next block. [any]
    void updateTimes() { raise(timesDirty); }

    // Follows one block (at most maxBlock samples; channels 2 and 3 are the side-chain). Runs while
    // the follower is on and the host plays; env then holds the block's envelope. [audio]
    void process(const juce::AudioBuffer<float>& block, bool sidechainAvailable);

    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                         // [any]

    bool isOn() const override { return on.load(std::memory_order_relaxed); }
    bool toggleOn() override
    {
        on.store(!isOn(), std::memory_order_relaxed);
        return isOn();
    }
    // The follower has no tempo sync.
    void setRate(int) override {}
    int getRate() const override { return 0; }
    // The first envelope value of the last block, through the route of dest. [any]
    float getCurrentValue(int dest) const override;
    // Entry sampleIndex of the latency-aligned envelope (delayed) or of the one delayed by the
    // modulation delay, through the route of dest; 0 when the route does not affect dest. [audio]
    float getSampleValue(int dest, int sampleIndex, bool delayed) const override;
    // Entry 0 of the envelope delayed by the modulation delay, as the last block left it. [any]
    float getFirstSampleValue(int dest) const override;

    // The detector's coefficient for a time constant: exp(-2 pi 1000 / (rate * ms)), 0 below
    // 0.001 ms (the framework's ballistics filter).
    static float timeCoefficient(double sampleRate, float timeMs);

    std::atomic<bool> on{false};
    std::atomic<int> audioSrc{SIDECHAIN};
    std::atomic<float> gain{2.0f};
    std::atomic<float> attackMs{1.0f};
    std::atomic<float> releaseMs{30.0f};
    std::atomic<bool> inverted{true};
    // Not stored: the block processing then plays monoBuffer, halved.
    std::atomic<bool> listen{false};
    juce::AudioBuffer<float> monoBuffer;
    float env[maxBlock] = {};
    juce::dsp::BallisticsFilter<float> detector;
    // env delayed by the total latency (read with delayed = true) and by the modulation delay.
    DELAY_RING<float> alignedDelay;
    DELAY_RING<float> spectralDelay;
    ENV_PRE_FILTER preFilter;

  private:
    // env[0] of the last block, for readers on the message thread.
    std::atomic<float> firstValue{0.0f};
    // spectralDelay.out[0] of the last block, for readers off the audio thread.
    std::atomic<float> firstSpectralValue{0.0f};
    BYTE_FLAG timesDirty{1};
    double sampleRate = 44100.0;
    int lastBlockSize = 0;
};
