#pragma once
// Spectral phase settings and the octaver.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

class FIR_OCTAVER
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                           // [any]

    std::atomic<bool> invertL{false};
    std::atomic<bool> invertR{false};
};
