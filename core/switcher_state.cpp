#include "core/switcher_state.h"
#include "core/state_io.h"

void SWITCHER_STATE::initSlots()
{
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = juce::ValueTree(KEYS::sub_pgm[i]);
}

void SWITCHER_STATE::load()
{
    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto child = tree.getChildWithName(KEYS::sub_pgm[i]);
        if (child.isValid() && child != slots[i])
            slots[i] = child;
    }
    stateio::readBool(tree, KEYS::USE_MIDI_IN, useMidiIn);
    stateio::readInt(tree, KEYS::selected_id, selectedId, 0, 11);
}
