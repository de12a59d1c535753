#include "engine/curve.h"
#include "core/keys.h"
#include "core/state_io.h"

CV_CURVE& CV_CURVE::operator=(const CV_CURVE& other)
{
    if (this != &other)
    {
        isOn.store(other.isOn.load(std::memory_order_relaxed), std::memory_order_relaxed);
        dryWet.store(other.dryWet.load(std::memory_order_relaxed), std::memory_order_relaxed);
        snapX = other.snapX;
    }
    return *this;
}

void CV_CURVE::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::IS_ON, isOn.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::DRY_WET, (double)dryWet.load(std::memory_order_relaxed), undo);
}

bool CV_CURVE::load(const juce::ValueTree& node)
{
    if (!node.isValid() || node.getType() != KEYS::cv[(size_t)kind])
        return false;
    stateio::readBool(node, KEYS::IS_ON, isOn);
    stateio::readFloat(node, KEYS::DRY_WET, dryWet, 0.0f, 1.0f);
    return true;
}
