#pragma once
// The IIR all-pass shifter: stacked all-pass stages that pile up phase shift around a cutoff.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

class IIR_SHIFTER
{
public:
    explicit IIR_SHIFTER(const double* sampleRate) : sampleRate(sampleRate) {}
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                           // [any]
    const double* sampleRate;
};
