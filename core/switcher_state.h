#pragma once
// The twelve program slots, the selected slot and MIDI switching.

#include "core/constants.h"
#include <array>

class SWITCHER_STATE
{
public:
    SWITCHER_STATE() { initSlots(); }

    void initSlots();
    // Takes the slots and settings from `tree`. [any]
    void load();

    int selectedId = 0;
    std::array<juce::ValueTree, 12> slots;
    juce::ValueTree tree{KEYS::switcher};
    BYTE_FLAG slotChangedByMidi{0};
    std::atomic<bool> useMidiIn{false};
    int64_t lastSwitchTime = 0;
};
