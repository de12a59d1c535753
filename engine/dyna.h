#pragma once
// Dynamics with a drawn transfer curve.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

class CV_CURVE;

class DYNA
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                           // [any]
    // Channel 0, and channel 1 unless mono, in place. [audio]
    void process(juce::dsp::AudioBlock<float> block, CV_CURVE& curve, bool mono);

    // Display level 0..1 per sample of the block.
    float display[4096] = {};
};
