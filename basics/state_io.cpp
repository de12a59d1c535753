/*
 * Every typed reader turns the stored value into a finite double through readNumber, clamps it
 * into the caller's range, converts it, and writes the target only on success, so a refused or
 * missing value leaves the target as it was.
 */
#include "basics/state_io.h"

namespace stateio
{
bool readNumber(const juce::ValueTree& node, const juce::Identifier& key, double& out)
{
    if (!node.isValid())
        return false;
    const juce::var* v = node.getPropertyPointer(key);
    // A void or undefined property counts as missing.
    if (v == nullptr || v->isVoid() || v->isUndefined())
        return false;

    double d = 0.0;
    if (v->isString())
    {
        // Stored trees come back from XML as text: accept only a complete number.
        auto text = v->toString().trim();
        if (text.isEmpty())
            return false;
        if (text.equalsIgnoreCase("true"))
            d = 1.0;
        else if (text.equalsIgnoreCase("false"))
            d = 0.0;
        else
        {
            // Signs are stripped only for the character check, e.g. " -1.5e3 " passes and parses
            // to -1500 from the full text, while "12abc" is refused.
            auto body = text.trimCharactersAtStart("+-");
            if (body.isEmpty() || !body.containsOnly("0123456789.eE+-"))
                return false;
            d = text.getDoubleValue();
        }
    }
    else if (v->isDouble() || v->isInt() || v->isInt64() || v->isBool())
        d = (double)*v;
    else
        return false;

    // A non-finite result from any source is refused, not clamped.
    if (!std::isfinite(d))
        return false;
    out = d;
    return true;
}

bool readDouble(const juce::ValueTree& node, const juce::Identifier& key, double& target, double lo,
                double hi)
{
    double d;
    if (!readNumber(node, key, d))
        return false;
    target = clampSafe(d, lo, hi);
    return true;
}

bool readFloat(const juce::ValueTree& node, const juce::Identifier& key, float& target, float lo,
               float hi)
{
    double d;
    if (!readNumber(node, key, d))
        return false;
    // Clamping in double first keeps a value far beyond float's range from overflowing the cast;
    // the float clamp keeps the rounded result within lo..hi.
    target = clampSafe((float)clampSafe(d, (double)lo, (double)hi), lo, hi);
    return true;
}

bool readInt(const juce::ValueTree& node, const juce::Identifier& key, int& target, int lo, int hi)
{
    double d;
    if (!readNumber(node, key, d))
        return false;
    // Clamped before the cast, so 1e12 becomes hi; the cast truncates toward zero, e.g. 2.7 gives
    // 2.
    target = (int)clampSafe(d, (double)lo, (double)hi);
    return true;
}

bool readBool(const juce::ValueTree& node, const juce::Identifier& key, bool& target)
{
    double d;
    if (!readNumber(node, key, d))
        return false;
    // Any nonzero number, e.g. 0.5 or -1, reads as true.
    target = d != 0.0;
    return true;
}

bool readChoice(const juce::ValueTree& node, const juce::Identifier& key, int& target, int count)
{
    // A count of 5 allows 0 to 4, so a stored 7 becomes 4; a zero or negative count refuses.
    return count > 0 && readInt(node, key, target, 0, count - 1);
}

bool readString(const juce::ValueTree& node, const juce::Identifier& key, juce::String& target)
{
    // Any property type is taken as its text, without a check.
    if (!node.isValid() || !node.hasProperty(key))
        return false;
    target = node[key].toString();
    return true;
}

bool readBool(const juce::ValueTree& node, const juce::Identifier& key, std::atomic<bool>& target)
{
    // Seeded with the current value and stored only on success, so a failed read leaves the atomic
    // untouched.
    bool b = target.load(std::memory_order_relaxed);
    if (!readBool(node, key, b))
        return false;
    target.store(b, std::memory_order_relaxed);
    return true;
}

bool readInt(const juce::ValueTree& node, const juce::Identifier& key, std::atomic<int>& target,
             int lo, int hi)
{
    int i = target.load(std::memory_order_relaxed);
    if (!readInt(node, key, i, lo, hi))
        return false;
    target.store(i, std::memory_order_relaxed);
    return true;
}

bool readChoice(const juce::ValueTree& node, const juce::Identifier& key, std::atomic<int>& target,
                int count)
{
    return count > 0 && readInt(node, key, target, 0, count - 1);
}
} // namespace stateio
