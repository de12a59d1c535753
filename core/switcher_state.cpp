#include "core/switcher_state.h"
#include "basics/state_io.h"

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

    // A slot index outside the panel is refused rather than clamped onto another slot.
    double id = 0.0;
    if (stateio::readNumber(tree, KEYS::selected_id, id) && id >= 0.0 && id < (double)numSlots)
        selectedId = (int)id;
}
