#pragma once
// The twelve program slots, the selected slot and MIDI switching.
//
// A slot holds a copy of the program tree's "main" node plus "SLOT_NAME" and "SLOT_COLOR".
// The slot operations (store, load, clear, rename) live in core/program_slots.cpp.

#include "core/constants.h"
#include <juce_data_structures/juce_data_structures.h>
#include <array>

class DATA_MANAGER;
struct MIDI_EVENT;

class SWITCHER_STATE
{
  public:
    static constexpr int numSlots = 12;
    static constexpr int maxNameLength = 16;
    // A MIDI switch sooner than this after the previous one is ignored.
    static constexpr juce::int64 midiHoldOffMs = 500;

    SWITCHER_STATE() { initSlots(); }

    void initSlots();
    // Takes the slots and settings from `tree`. [any]
    void load();

    static bool isValidSlot(int slot) { return slot >= 0 && slot < numSlots; }

    // Copies the program into slot s, keeping its name and colour, and refreshes its curve
    // tables. Records an undo step. [message]
    void storeSlot(DATA_MANAGER& d, int slot);
    // Copies slot s into the program tree's "main" (no undo step) and loads it. An empty slot
    // loads nothing. [message]; the MIDI switch runs it on [audio]
    void loadSlot(DATA_MANAGER& d, int slot);
    // Empties slot s. [message]
    void clearSlot(int slot);
    // Name (legal characters only, at most 16) and colour (0xAARRGGBB) of slot s. [message]
    void setSlotNameAndColour(int slot, const juce::String& name, juce::uint32 argb);

    bool isSlotFilled(int slot) const;        // [any]
    juce::String getSlotName(int slot) const; // [message]

    // The MIDI program switch, called once per block by the block processing with the block's
    // (delayed) per-sample note records: when MIDI switching is on, the first note-on on
    // channel 1 with a note above 0 loads slot note % 12, unless the previous switch was less
    // than 500 ms before nowMs. At most one switch per block. Returns the slot loaded, or -1.
    // Loading a slot allocates (tree copies); that cost is accepted inside one block. [audio]
    int loadSlotFromMidi(DATA_MANAGER& d, const MIDI_EVENT* events, int numSamples,
                         juce::int64 nowMs);

    int selectedId = 0;
    std::array<juce::ValueTree, numSlots> slots;
    juce::ValueTree tree{KEYS::switcher};
    BYTE_FLAG slotChangedByMidi{0};
    std::atomic<bool> useMidiIn{false};
    juce::int64 lastSwitchTime = 0;
};
