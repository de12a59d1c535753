#pragma once
// The the curve recorder, a modulation source that records and plays back a drawn curve.

#include "core/constants.h"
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
    BYTE_FLAG pathDirty{1};
    int pointsCount = 128;
    std::atomic<bool> recording{false};
    std::atomic<float> recordLevel{0.0f};
    float currentValue = 0.0f;
    std::atomic<float> playPos{0.0f};
    float points[512] = {};
    float values[4096] = {};
};
