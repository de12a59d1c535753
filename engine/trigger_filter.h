#pragma once
// Pre-filter of the LFO trigger detector.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

class TRIGGER_FILTER
{
public:
    explicit TRIGGER_FILTER(const double* sampleRate) : sampleRate(sampleRate) {}
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]

    const double* sampleRate;
    juce::AudioBuffer<float> analysis;
};
