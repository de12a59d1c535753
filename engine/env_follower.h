#pragma once
// The envelope follower, a modulation source following the main or side-chain level.

#include "engine/mod_matrix.h"
#include <juce_dsp/juce_dsp.h>
#include <atomic>

class TENV_FOLLOWER : public Tmods
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                           // [any]

    bool isOn() const override { return on.load(std::memory_order_relaxed); }
    void toggleOn() override { on.store(!isOn(), std::memory_order_relaxed); }

    std::atomic<bool> on{false};
};
