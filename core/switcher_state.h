#pragma once
// The twelve program slots, the selected slot and MIDI switching.
//
// A slot holds a copy of the program tree's "main" node plus "SLOT_NAME" and "SLOT_COLOR".
// The slot operations (store, load, clear, rename) are PGM_MANAGER's guarded entries, in
// core/program_slots.cpp with the MIDI switch.

#include "basics/constants.h"
#include <juce_data_structures/juce_data_structures.h>
#include <array>

class DATA_MANAGER;
struct MIDI_EVENT;

class SWITCHER_STATE
{
  public:
    static constexpr int numSlots = kestrun_limits::slotCount;
    static constexpr int maxNameLength = 16;
    // A MIDI switch sooner than this after the previous one is ignored.
    static constexpr juce::int64 midiHoldOffMs = 500;

    SWITCHER_STATE() { initSlots(); }

    void initSlots();
    // Takes the slots and settings from `tree`. [any]
    void load();

    static bool isValidSlot(int slot) { return slot >= 0 && slot < numSlots; }

    bool isSlotFilled(int slot) const;        // [any]
    juce::String getSlotName(int slot) const; // [message]

    // The MIDI program switch, called once per block by the block processing with the block's
    // (delayed) per-sample note records: when MIDI switching is on, the first note-on on
    // channel 1 with a note above 0 selects slot note % 12, unless the previous switch was less
    // than 500 ms before nowMs; at most one switch per block. The slot is loaded through
    // PGM_MANAGER::tryLoadSlotFromMidi; while another thread holds the state lock the load waits
    // for a later block (pendingMidiSlot). Returns the slot loaded, or -1. Loading a slot
    // allocates (tree copies); that cost is accepted inside one block. [audio]
    int loadSlotFromMidi(DATA_MANAGER& d, const MIDI_EVENT* events, int numSamples,
                         juce::int64 nowMs);
    bool hasPendingMidiSwitch() const { return pendingMidiSlot >= 0; } // [audio]

    // The selected slot: the editor and the MIDI switch on the audio thread both write it.
    std::atomic<int> selectedId{0};
    std::array<juce::ValueTree, numSlots> slots;
    juce::ValueTree tree{KEYS::switcher};
    BYTE_FLAG slotChangedByMidi{0};
    std::atomic<bool> useMidiIn{false};
    juce::int64 lastSwitchTime = 0;
    // A slot taken by MIDI whose load found the state lock held; -1 when none. [audio]
    int pendingMidiSlot = -1;
};
