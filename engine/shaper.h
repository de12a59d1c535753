#pragma once
// The oversampled Bezier wave-shaper.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

class CV_CURVE;

class SHAPER
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                           // [any]
    // The shaper step on channel 0 and, unless mono, channel 1, in place. [audio]
    void process(juce::dsp::AudioBlock<float> block, CV_CURVE& curve, bool mono);
};
