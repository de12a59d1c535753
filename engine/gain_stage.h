#pragma once
// Input and master gain stages: volume, mute, limiter and peak meter.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

class PEAK_METER
{
};

class GAIN_STAGE
{
public:
    explicit GAIN_STAGE(bool isMaster) : isMaster(isMaster) {}

    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    void update();                                    // [any]
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                           // [any]

    const bool isMaster;
    std::atomic<float> volume{1.0f};
    std::atomic<bool> mute{false};
    PEAK_METER meter;
};
