#pragma once
// An engine data object on the heap: it is ~24 MB, far too large for a test's stack.

#include "core/data_manager.h"
#include <memory>

inline std::unique_ptr<DATA_MANAGER> makeEngine()
{
    return std::make_unique<DATA_MANAGER>();
}

// The XML text of a tree, for comparisons that should show what differs.
inline juce::String xmlOf(const juce::ValueTree& tree)
{
    auto xml = tree.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}
