#pragma once
// The the curve recorder, a modulation source that records and plays back a drawn curve.

#include "engine/mod_matrix.h"
#include <juce_dsp/juce_dsp.h>
#include <atomic>

class TRECORDER : public Tmods
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                           // [any]

    bool isOn() const override { return on.load(std::memory_order_relaxed); }
    void toggleOn() override { on.store(!isOn(), std::memory_order_relaxed); }

    std::atomic<bool> on{false};
};
