/*
 * Limits each channel in place with a per-sample peak envelope that follows the attack constant
 * while the level rises above it and the release constant otherwise. At or above the threshold the
 * gain is (envelope / threshold)^(1/ratio - 1). update() derives the constants, and both prepare()
 * and set() call it. Each channel's envelope carries across blocks until reset().
 */
#include "engine/peak_limiter.h"
#include <algorithm>
#include <cmath>

// At 48 kHz expFactor is about -0.1309, so 1 ms gives about 0.877; any time under 1e-3 ms gives 0,
// and the envelope then jumps straight to the level.
float ballisticsConstant(double expFactor, float timeMs)
{
    return timeMs < 1.0e-3f ? 0.0f : (float)std::exp(expFactor / timeMs);
}

void PEAK_LIMITER::prepare(double sampleRate)
{
    // update() must follow, because the attack and release constants depend on this factor.
    expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    update();
    reset();
}

void PEAK_LIMITER::set(float newThresholdDb, float newRatio, float newAttackMs, float newReleaseMs)
{
    thresholdDb = newThresholdDb;
    ratio = newRatio;
    attackMs = newAttackMs;
    releaseMs = newReleaseMs;
    update();
}

void PEAK_LIMITER::update()
{
    threshold = juce::Decibels::decibelsToGain(thresholdDb, -200.0f);
    thresholdInverse = 1.0f / threshold;
    ratioInverse = 1.0f / ratio;
    attackConstant = ballisticsConstant(expFactor, attackMs);
    releaseConstant = ballisticsConstant(expFactor, releaseMs);
}

void PEAK_LIMITER::reset()
{
    std::fill(std::begin(envelope), std::end(envelope), 0.0f);
}

void PEAK_LIMITER::process(const juce::dsp::AudioBlock<float>& block)
{
    const int channels = std::min((int)block.getNumChannels(), maxChannels);
    const size_t n = block.getNumSamples();
    const float exponent = ratioInverse - 1.0f;
    for (int c = 0; c < channels; ++c)
    {
        float* x = block.getChannelPointer((size_t)c);
        float env = envelope[c];
        for (size_t i = 0; i < n; ++i)
        {
            const float input = x[i];
            const float level = std::abs(input);
            const float k = level > env ? attackConstant : releaseConstant;
            env = level + k * (env - level);
            // Ratio 4 with the envelope at twice the threshold gives exponent -0.75 and gain about
            // 0.59, so the peak leaves at about 1.19 times the threshold; ratio 1 gives exponent 0
            // and unity gain.
            const float gain = env < threshold ? 1.0f : std::pow(env * thresholdInverse, exponent);
            x[i] = gain * input;
        }
        envelope[c] = env;
    }
}
