#pragma once
// Scope options kept in the state, and the scope's visible window.

#include <juce_data_structures/juce_data_structures.h>
#include "basics/constants.h"
#include <atomic>

// What the scope draws of each section (main, sum, side-chain), in the order of channelNames:
// one of the four channels, or a pair of them.
namespace scope_chan_mode
{
enum : int
{
    left = 0,
    right = 1,
    mid = 2,
    side = 3,
    leftRight = 4,
    midSide = 5,
    count = 6
};
} // namespace scope_chan_mode

class SCOPE_SETTINGS
{
  public:
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                         // [any]

    const juce::StringArray channelNames{"L", "R", "M", "S", "LR", "MS"};
    std::atomic<int> syncChoice{defaultSyncIndex};
    int chanChoice = scope_chan_mode::mid;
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
