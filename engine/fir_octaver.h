#pragma once
// Phase settings that are not curves: broadband offsets, curve depth, polarity, and the
// phase-vocoder octaver with its two levels. Stored as the node "phase".

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

class FIR_OCTAVER
{
  public:
    void prepare(const juce::dsp::ProcessSpec& spec);               // [audio] or [message]
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                         // [any]

    // Editing general_L while linked copies it into general_R (the options menu's link rule).
    void setGeneralL(float degrees); // [message]
    void setLink(bool shouldLink);   // [message]

    // Written on the message thread, read per hop by the spectral engine.
    std::atomic<float> generalL{0.0f};  // degrees
    std::atomic<float> generalR{0.0f};  // degrees
    std::atomic<float> depthMult{1.0f}; // final offset = broadband + curve x depth
    std::atomic<bool> invertL{false};
    std::atomic<bool> invertR{false};
    std::atomic<bool> firOn{true};
    std::atomic<bool> lrLink{true};
    // Fixed: not stored, not editable.
    static constexpr float octaveRatio = 2.0f;
    std::atomic<bool> octaverOn{false};
    std::atomic<float> octaveLevel{0.5f};
    std::atomic<float> baseLevel{1.0f};
};
