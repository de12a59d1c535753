#pragma once
// The one way a stored tree's values reach a setting. A missing key leaves the setting as it
// was; a non-finite or non-numeric value is refused; a numeric value is clamped into the
// setting's legal range. Hosts and preset files hand us whatever they kept, so nothing read
// here is trusted.

#include "basics/numeric.h"
#include <juce_data_structures/juce_data_structures.h>
#include <atomic>
#include <cmath>

namespace stateio
{
// The stored value as a finite double, or false when missing, non-numeric or non-finite.
bool readNumber(const juce::ValueTree& node, const juce::Identifier& key, double& out);

bool readDouble(const juce::ValueTree& node, const juce::Identifier& key, double& target, double lo,
                double hi);
bool readFloat(const juce::ValueTree& node, const juce::Identifier& key, float& target, float lo,
               float hi);
bool readInt(const juce::ValueTree& node, const juce::Identifier& key, int& target, int lo, int hi);
bool readBool(const juce::ValueTree& node, const juce::Identifier& key, bool& target);
// Index into a table of `count` entries.
bool readChoice(const juce::ValueTree& node, const juce::Identifier& key, int& target, int count);
bool readString(const juce::ValueTree& node, const juce::Identifier& key, juce::String& target);

// Overloads for settings that the audio thread reads while the message thread writes them.
template <typename T>
bool readFloat(const juce::ValueTree& node, const juce::Identifier& key, std::atomic<T>& target,
               T lo, T hi)
{
    float v = (float)target.load(std::memory_order_relaxed);
    if (!readFloat(node, key, v, (float)lo, (float)hi))
        return false;
    target.store((T)v, std::memory_order_relaxed);
    return true;
}
bool readBool(const juce::ValueTree& node, const juce::Identifier& key, std::atomic<bool>& target);
bool readInt(const juce::ValueTree& node, const juce::Identifier& key, std::atomic<int>& target,
             int lo, int hi);
bool readChoice(const juce::ValueTree& node, const juce::Identifier& key, std::atomic<int>& target,
                int count);
} // namespace stateio
