#pragma once
// A drawn curve: points, segment shapes, grid, on/off and dry/wet.

#include <juce_data_structures/juce_data_structures.h>
#include <atomic>
#include <functional>

struct MOUSE_TRACKER;

struct CV_POINT
{
    float x = 0.0f, y = 0.0f;
    int segType = 0;
    float prm[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class CV_CURVE
{
public:
    CV_CURVE() = default;
    CV_CURVE(const CV_CURVE& other) { *this = other; }
    // Copies curve content only; the target keeps its kind and its bindings.
    CV_CURVE& operator=(const CV_CURVE& other);

    void setKind(int newKind) { kind = newKind; }

    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    // Refuses a node of another kind. [any]
    bool load(const juce::ValueTree& node);

    int kind = 0;
    std::atomic<bool> isOn{false};
    std::atomic<float> dryWet{1.0f};
    const std::atomic<float>* dryWetScale = nullptr;
    std::atomic<float> modAmount{1.0f};
    bool snapX = true;
    std::function<void()> onChange;
    MOUSE_TRACKER* dragState = nullptr;
};
