#pragma once
// Scope options kept in the state, and the scope's visible window.

#include <juce_data_structures/juce_data_structures.h>
#include "basics/constants.h"
#include <atomic>

class SCOPE_SETTINGS
{
  public:
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                         // [any]

    const juce::StringArray channelNames{"L", "R", "M", "S", "LR", "MS"};
    std::atomic<int> syncChoice{defaultSyncIndex};
    int chanChoice = 2;
    float scale = 0.9f;
    bool showTransport = false;
    bool showMain = true;
    bool showSc = true;
    bool showSum = false;
    // Read by the block processing to pick the scope's clock.
    std::atomic<bool> hzMode{false};
};

struct ZOOM_WINDOW
{
    float size = 1.0f;
    float offset = 0.0f;
    float start = 0.0f;
    float end = 1.0f;
    float minSize = 0.0025f;
};
