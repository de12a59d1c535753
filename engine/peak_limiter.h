#pragma once
// The gain stages' limiter: peak ballistics driving a gain computer, the framework's compressor
// at a ratio that holds the envelope at the threshold, in one loop per channel instead of a call
// per sample. The same arithmetic, so the same output.

#include <juce_dsp/juce_dsp.h>

// The ballistics constant of a time in ms, as the framework's ballistics filter computes it:
// 0 below 1e-3 ms, else exp(expFactor / time) with expFactor = -2 pi 1000 / sample rate.
float ballisticsConstant(double expFactor, float timeMs);

class PEAK_LIMITER
{
  public:
    static constexpr int maxChannels = 2;

    // The rate's constants, then silence in the envelopes. [audio] or [message]
    void prepare(double sampleRate);
    // Threshold in dB, ratio (at least 1), attack and release in ms. [audio] or [message]
    void set(float thresholdDb, float ratio, float attackMs, float releaseMs);
    void reset();
    // Limits the first maxChannels channels of the block in place. [audio]
    void process(const juce::dsp::AudioBlock<float>& block);

  private:
    void update();

    // The framework's factor before any preparation.
    double expFactor = -0.142;
    float thresholdDb = 0.0f, ratio = 1.0f, attackMs = 1.0f, releaseMs = 100.0f;
    float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f;
    float attackConstant = 0.0f, releaseConstant = 0.0f;
    float envelope[maxChannels] = {};
};
