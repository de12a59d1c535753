/*
 * Listens to every parameter of a hosted plug-in and keeps one mutex-guarded list of begin, change
 * and end events, each tagged with an ID worked out once per parameter at construction. The
 * listener callbacks only append to the list. The reading methods copy it under the lock and then
 * filter or summarise the copy, so the lock is never held while text is built. describe turns runs
 * of consecutive changes into counts between the gesture markers.
 */
#include "gesture_log.h"
#include "plugin_host.h"

namespace kestrun::host
{
namespace
{
// Example: begin, change, change, end gives "begin, 2 changes, end"; an empty list gives an empty
// string.
juce::String describe(const std::vector<GESTURE_LOG::EVENT>& events)
{
    juce::StringArray parts;
    int changes = 0;
    auto closeRun = [&]
    {
        if (changes > 0)
            parts.add(juce::String(changes) + (changes == 1 ? " change" : " changes"));
        changes = 0;
    };
    for (const auto& e : events)
    {
        if (e.kind == GESTURE_LOG::KIND::change)
        {
            ++changes;
            continue;
        }
        // Closing the open run before each marker keeps the change counts in order with the
        // markers.
        closeRun();
        parts.add(e.kind == GESTURE_LOG::KIND::begin ? "begin" : "end");
    }
    closeRun();
    return parts.joinIntoString(", ");
}
} // namespace

GESTURE_LOG::GESTURE_LOG(juce::AudioPluginInstance& plugin) : parameters(plugin.getParameters())
{
    // ids is filled in full before any listener is added, so every callback finds its index
    // already mapped.
    for (auto* p : parameters)
        ids.push_back(parameterIdOf(*p));
    for (auto* p : parameters)
        p->addListener(this);
}

GESTURE_LOG::~GESTURE_LOG()
{
    for (auto* p : parameters)
        p->removeListener(this);
}

juce::String GESTURE_LOG::parameterIdOf(juce::AudioProcessorParameter& parameter)
{
    const auto name = parameter.getName(128);
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(&parameter))
    {
        const auto hostId = hosted->getParameterID();
        // A parameter named "cutoff" is logged as "cutoff" only if hashing that name gives its
        // host ID; otherwise it is logged under the host ID string. Parameters that are not hosted
        // keep their name.
        return hostIdForParameterId(name) == hostId ? name : hostId;
    }
    return name;
}

void GESTURE_LOG::parameterValueChanged(int parameterIndex, float newValue)
{
    add(parameterIndex, KIND::change, newValue);
}

void GESTURE_LOG::parameterGestureChanged(int parameterIndex, bool gestureIsStarting)
{
    add(parameterIndex, gestureIsStarting ? KIND::begin : KIND::end, 0.0f);
}

void GESTURE_LOG::add(int parameterIndex, KIND kind, float value)
{
    // An index outside the list, such as 7 with five parameters, is logged as "#7" rather than
    // read out of range.
    const auto id = parameterIndex >= 0 && (size_t)parameterIndex < ids.size()
                        ? ids[(size_t)parameterIndex]
                        : juce::String("#") + juce::String(parameterIndex);
    const std::lock_guard<std::mutex> hold(lock);
    log.push_back({id, kind, value});
}

std::vector<GESTURE_LOG::EVENT> GESTURE_LOG::events() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return log;
}

std::vector<GESTURE_LOG::EVENT> GESTURE_LOG::events(const juce::String& parameterId) const
{
    std::vector<EVENT> own;
    // events() takes the lock and returns a copy, so the filtering runs without the lock.
    for (const auto& e : events())
        if (e.parameter == parameterId)
            own.push_back(e);
    return own;
}

void GESTURE_LOG::clear()
{
    const std::lock_guard<std::mutex> hold(lock);
    log.clear();
}

juce::String GESTURE_LOG::summary(const juce::String& parameterId) const
{
    return describe(events(parameterId));
}

juce::String GESTURE_LOG::summary() const
{
    // One snapshot is used for the whole summary, so events that arrive meanwhile cannot make the
    // parts disagree.
    const auto all = events();
    juce::StringArray order;
    for (const auto& e : all)
        order.addIfNotAlreadyThere(e.parameter);
    juce::StringArray parts;
    for (const auto& id : order)
    {
        std::vector<EVENT> own;
        for (const auto& e : all)
            if (e.parameter == id)
                own.push_back(e);
        parts.add(id + ": " + describe(own));
    }
    return parts.joinIntoString("; ");
}

int GESTURE_LOG::gesturesBegun(const juce::String& parameterId) const
{
    int count = 0;
    // An empty ID counts begins of every parameter.
    for (const auto& e : events())
        if (e.kind == KIND::begin && (parameterId.isEmpty() || e.parameter == parameterId))
            ++count;
    return count;
}

} // namespace kestrun::host
