#pragma once
// Detects transients that retrigger the LFOs in "Audio" mode.

#include "engine/delay_ring.h"
#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

struct TRANSIENT_DETECTOR
{
    TRANSIENT_DETECTOR() { delay.length = 4096; }
    void prepare(double sampleRate); // [audio] or [message]

    float previous = 0.0f;
    bool wasAbove = false;
    juce::dsp::BallisticsFilter<float> fast;
    juce::dsp::BallisticsFilter<float> slow;
    float envelope[4096] = {};
    DELAY_RING<float> delay;
    float difference = 0.0f;
    float scale = 0.5f;
    float releaseMs = 50.0f;
    float threshold = 0.0f;
    float level = 0.0f;
};
