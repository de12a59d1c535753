#pragma once
// The dry path of the spectral engine: the input delayed by the FFT size, so that switching the
// spectral curves on or off never moves the output in time.

#include "engine/sample_delay.h"
#include <juce_dsp/juce_dsp.h>

// Fills channels 0 .. channels-1 of `dry` (resized to n samples, keeping its storage) with the
// same channels of `in` through `delay`, set to delaySamples. [audio]
void delayDryPath(SAMPLE_DELAY& delay, const juce::AudioBuffer<float>& in,
                  juce::AudioBuffer<float>& dry, int channels, int n, int delaySamples);
