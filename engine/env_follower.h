#pragma once
// The envelope follower, a modulation source following the main or side-chain level.

#include "engine/delay_ring.h"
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

    // Once per block while on and playing: follows the summed main or side-chain input. [audio]
    void process(const juce::AudioBuffer<float>& block, bool sidechainAvailable);

    std::atomic<bool> on{false};
    // Not stored: the block's output is replaced by the follower's input.
    std::atomic<bool> listen{false};
    juce::AudioBuffer<float> monoBuffer;
    // env delayed by the total latency (read delayed) and by the modulation delay.
    DELAY_RING<float> alignedDelay;
    DELAY_RING<float> spectralDelay;
};
