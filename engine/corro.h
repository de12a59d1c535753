#pragma once
// Correlation pre-processing: polarity, mid/side balance, Haas delay and panner.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

class CORRO
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                           // [any]
    // Polarity, mid/side balance and Haas delay of a stereo buffer, faded in by amount. [audio]
    void process(juce::AudioBuffer<float>& buffer, float amount);

    std::atomic<bool> analyseSc{false};
    std::atomic<float> pan{0.0f};
    juce::dsp::Panner<float> panner;
};
