// Program-slot operations of the switcher panel and the MIDI program switch.

#include "core/data_manager.h"
#include "core/switcher_state.h"
#include "engine/delay_ring.h"

void SWITCHER_STATE::storeSlot(DATA_MANAGER& d, int slot)
{
    if (!isValidSlot(slot))
        return;
    selectedId = slot;
    d.pgm.storeUndoStep(KIND_SLOT);

    auto& target = slots[(size_t)slot];
    const auto name = target.getProperty(KEYS::SLOT_NAME).toString();
    const auto colour = target.getProperty(KEYS::SLOT_COLOR).toString();
    target.copyPropertiesAndChildrenFrom(
        d.pgm.pgmTree.getOrCreateChildWithName(KEYS::main, nullptr).createCopy(), nullptr);
    target.setProperty(KEYS::SLOT_NAME, name, nullptr);
    target.setProperty(KEYS::SLOT_COLOR, colour, nullptr);

    d.slotTablesValid[slot] = false;
    d.updateCurveTables(-1, slot);
}

void SWITCHER_STATE::loadSlot(DATA_MANAGER& d, int slot)
{
    if (!isValidSlot(slot))
        return;
    selectedId = slot;
    d.pgm.pgmTree.getOrCreateChildWithName(KEYS::main, nullptr)
        .copyPropertiesAndChildrenFrom(slots[(size_t)slot], nullptr);
    d.pgm.loadState(KIND_SLOT, slot);
}

void SWITCHER_STATE::clearSlot(int slot)
{
    if (!isValidSlot(slot))
        return;
    selectedId = slot;
    slots[(size_t)slot].removeAllChildren(nullptr);
    slots[(size_t)slot].removeAllProperties(nullptr);
}

void SWITCHER_STATE::setSlotNameAndColour(int slot, const juce::String& name, juce::uint32 argb)
{
    if (!isValidSlot(slot))
        return;
    auto& target = slots[(size_t)slot];
    target.setProperty(KEYS::SLOT_NAME,
                       name.retainCharacters(legalNameChars).substring(0, maxNameLength), nullptr);
    target.setProperty(KEYS::SLOT_COLOR, juce::String::toHexString(argb), nullptr);
}

bool SWITCHER_STATE::isSlotFilled(int slot) const
{
    return isValidSlot(slot) && slots[(size_t)slot].getChildWithName(KEYS::curves).isValid();
}

juce::String SWITCHER_STATE::getSlotName(int slot) const
{
    return isValidSlot(slot) ? slots[(size_t)slot].getProperty(KEYS::SLOT_NAME).toString()
                             : juce::String();
}

int SWITCHER_STATE::loadSlotFromMidi(DATA_MANAGER& d, const MIDI_EVENT* events, int numSamples,
                                     juce::int64 nowMs)
{
    if (events == nullptr || !useMidiIn.load(std::memory_order_relaxed))
        return -1;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto& e = events[i];
        if (e.noteOn == 0 || e.channel != 1 || e.note == 0)
            continue;

        // The first qualifying note decides the block, whether or not the hold-off lets it through.
        // A clock that went backwards (counter wrap) does not block switching.
        const juce::int64 elapsed = nowMs - lastSwitchTime;
        if (lastSwitchTime != 0 && elapsed >= 0 && elapsed < midiHoldOffMs)
            return -1;

        const int slot = e.note % numSlots;
        loadSlot(d, slot);
        lastSwitchTime = nowMs;
        raise(slotChangedByMidi);
        return slot;
    }
    return -1;
}
