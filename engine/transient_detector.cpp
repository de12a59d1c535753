/*
 * Turns the gap between a near-instant-attack and a slow-attack envelope into a smoothed, squared
 * level per sample, and signals each rising crossing of 1.0. Release changes reach the filters
 * only through analyse.
 */
#include "engine/transient_detector.h"
#include <cmath>

void TRANSIENT_DETECTOR::prepare(double sampleRate)
{
    const juce::dsp::ProcessSpec spec{sampleRate, (juce::uint32)maxBlock, 1};
    fast.prepare(spec);
    slow.prepare(spec);
    fast.setAttackTime(0.0001f);
    slow.setAttackTime(10.0f);
    setRelease(releaseMs.load(std::memory_order_relaxed));
}

void TRANSIENT_DETECTOR::setRelease(float ms)
{
    if (!std::isfinite(ms))
        ms = 50.0f;
    appliedReleaseMs = ms;
    fast.setReleaseTime(ms);
    slow.setReleaseTime(ms);
}

void TRANSIENT_DETECTOR::analyse(const float* x, int n)
{
    n = juce::jlimit(0, maxBlock, n);
    if (const float ms = releaseMs.load(std::memory_order_relaxed); ms != appliedReleaseMs)
        setRelease(ms);
    const float sc = scale.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        const float d = fast.processSample(0, x[i]) - slow.processSample(0, x[i]);
        difference = d;
        const float t = (d - threshold) * sc * 10.0f;
        const float sq = t * t;
        // One-pole smoothing with coefficient 0.99: a steady square of 4 lifts a zero level to
        // 0.04 after one sample.
        level = (float)((1.0 - 0.99) * (double)sq + 0.99 * (double)level);
        // A level beyond float range would stay infinite for ever; so would a NaN input.
        if (!std::isfinite(level))
            level = 0.0f;
        envelope[i] = level;
    }
    fast.snapToZero();
    slow.snapToZero();
}

bool TRANSIENT_DETECTOR::trigger(float y)
{
    const bool rising = y > previous;
    previous = y;
    const bool above = rising && y > 1.0f;
    // Fires only on the first sample of a rising run above 1.0; wasAbove blocks refiring until
    // that run ends.
    const bool fire = above && !wasAbove;
    wasAbove = above;
    return fire;
}
