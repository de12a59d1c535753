// Program-slot operations of the switcher panel and the MIDI program switch.

#include "core/data_manager.h"
#include "core/switcher_state.h"
#include "engine/delay_ring.h"
#include <utility>

void PGM_MANAGER::storeSlot(int slot)
{
    const Entry entry(*this);
    auto& d = *owner;
    auto& sw = d.switcher;
    if (!SWITCHER_STATE::isValidSlot(slot))
        return;
    sw.selectedId = slot;
    storeUndoStep(KIND_SLOT);

    auto& target = sw.slots[(size_t)slot];
    // Only a name and a colour the slot had come back: writing empty ones into a slot without
    // them would give it a black band and make its dialog start at black. An empty text counts
    // as none.
    const auto name = target.getProperty(KEYS::SLOT_NAME).toString();
    const auto colour = target.getProperty(KEYS::SLOT_COLOR).toString();
    target.copyPropertiesAndChildrenFrom(
        pgmTree.getOrCreateChildWithName(KEYS::main, nullptr).createCopy(), nullptr);
    target.removeProperty(KEYS::SLOT_NAME, nullptr);
    target.removeProperty(KEYS::SLOT_COLOR, nullptr);
    if (name.isNotEmpty())
        target.setProperty(KEYS::SLOT_NAME, name, nullptr);
    if (colour.isNotEmpty())
        target.setProperty(KEYS::SLOT_COLOR, colour, nullptr);

    d.slotTablesValid[slot] = false;
    d.updateCurveTables(DATA_MANAGER::allCurves, slot);
}

void PGM_MANAGER::loadSlot(int slot)
{
    const Entry entry(*this);
    loadSlotHeld(slot);
}

void PGM_MANAGER::loadSlotHeld(int slot)
{
    auto& sw = owner->switcher;
    if (!SWITCHER_STATE::isValidSlot(slot))
        return;
    sw.selectedId = slot;
    pgmTree.getOrCreateChildWithName(KEYS::main, nullptr)
        .copyPropertiesAndChildrenFrom(sw.slots[(size_t)slot], nullptr);
    loadState(KIND_SLOT, slot);
}

void PGM_MANAGER::clearSlot(int slot)
{
    const Entry entry(*this);
    auto& sw = owner->switcher;
    if (!SWITCHER_STATE::isValidSlot(slot))
        return;
    sw.selectedId = slot;
    sw.slots[(size_t)slot].removeAllChildren(nullptr);
    sw.slots[(size_t)slot].removeAllProperties(nullptr);
}

void PGM_MANAGER::setSlotNameAndColour(int slot, const juce::String& name, juce::uint32 argb)
{
    const Entry entry(*this);
    if (!SWITCHER_STATE::isValidSlot(slot))
        return;
    auto& target = owner->switcher.slots[(size_t)slot];
    target.setProperty(
        KEYS::SLOT_NAME,
        name.retainCharacters(legalNameChars).substring(0, SWITCHER_STATE::maxNameLength), nullptr);
    target.setProperty(KEYS::SLOT_COLOR, juce::String::toHexString(argb), nullptr);
}

bool PGM_MANAGER::tryLoadSlotFromMidi(int slot)
{
    const juce::ScopedTryLock lock(stateLock);
    if (!lock.isLocked())
        return false;
    // Counted as an entry, so the load's own entries leave publishing to the processor's timer:
    // the audio thread never calls into the host's parameter machinery.
    ++entryDepth;
    audioThreadLoad = true;
    loadSlotHeld(slot);
    audioThreadLoad = false;
    --entryDepth;
    return true;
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
    if (!useMidiIn.load(std::memory_order_relaxed))
    {
        pendingMidiSlot = -1;
        return -1;
    }

    for (int i = 0; events != nullptr && i < numSamples; ++i)
    {
        const auto& e = events[i];
        if (e.noteOn == 0 || e.channel != 1 || e.note == 0)
            continue;

        // The first qualifying note decides the block, whether or not the hold-off lets it through.
        // A clock that went backwards (counter wrap) does not block switching. The hold-off counts
        // from the note that was taken, even when its load has to wait for the lock.
        const juce::int64 elapsed = nowMs - lastSwitchTime;
        if (lastSwitchTime == 0 || elapsed < 0 || elapsed >= midiHoldOffMs)
        {
            pendingMidiSlot = e.note % numSlots;
            lastSwitchTime = nowMs;
        }
        break;
    }

    if (pendingMidiSlot < 0 || !d.pgm.tryLoadSlotFromMidi(pendingMidiSlot))
        return -1;
    raise(slotChangedByMidi);
    return std::exchange(pendingMidiSlot, -1);
}
