#pragma once
// Detects transients that retrigger the LFOs in "Audio" mode: the difference of a fast and a
// slow envelope, squared into a smoothed level.

#include "basics/roles.h"
#include "engine/delay_ring.h"
#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

struct TRANSIENT_DETECTOR
{
    static constexpr int maxBlock = kestrun_limits::maxHostBlock;

    TRANSIENT_DETECTOR() { delay.setLength(maxBlock); }
    void prepare(double sampleRate); // [audio] or [message]
    // Release time of both envelopes, in ms. The menu writes releaseMs; the next analyse applies
    // it on the audio thread, so the filters are never changed while they run. [audio]
    void setRelease(float ms);
    // Fills envelope[0..n-1] from the mono input x. [audio]
    void analyse(const float* x, int n);
    // The trigger test on one delayed envelope sample: true on a rising crossing of 1.0. [audio]
    bool trigger(float y);

    float previous = 0.0f;
    bool wasAbove = false;
    juce::dsp::BallisticsFilter<float> fast;
    juce::dsp::BallisticsFilter<float> slow;
    float envelope[maxBlock] = {};
    DELAY_RING<float> delay;
    float difference = 0.0f;
    std::atomic<float> scale{0.5f};
    std::atomic<float> releaseMs{50.0f};
    float appliedReleaseMs = 50.0f;
    float threshold = 0.0f;
    float level = 0.0f;
};
