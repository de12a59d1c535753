#pragma once
// What a host hears of the plug-in's edits: every hosted parameter's gesture begins and ends and
// its value changes, in the order they arrive, each under the parameter's ID. A host records an
// automation pass and an undo step per gesture, so the log shows how many a user's drag gives.

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <vector>

namespace kestrun::host
{

class GESTURE_LOG : private juce::AudioProcessorParameter::Listener
{
  public:
    enum class KIND
    {
        begin,
        change,
        end
    };

    struct EVENT
    {
        juce::String parameter;
        KIND kind = KIND::change;
        float value = 0.0f; // normalised; the new value of a change
    };

    // Listens to every parameter of the hosted instance until destroyed, which must happen
    // before the instance goes. [message]
    explicit GESTURE_LOG(juce::AudioPluginInstance& plugin);
    ~GESTURE_LOG() override;

    // The events so far, oldest first; of one parameter only when an ID is given.
    std::vector<EVENT> events() const;
    std::vector<EVENT> events(const juce::String& parameterId) const;
    void clear();

    // One parameter's events in short: runs of changes counted, e.g. "begin, 9 changes, end";
    // empty when it had none.
    juce::String summary(const juce::String& parameterId) const;
    // Every parameter that had events, in the order each first appeared, as
    // "cutoff: begin, 9 changes, end; input_vol: begin, 1 change, end".
    juce::String summary() const;
    // How many gestures began, of one parameter or (empty ID) of all.
    int gesturesBegun(const juce::String& parameterId = {}) const;

    // The ID a parameter is logged under: the plug-in's own string ID where its name is that ID
    // (the wrapper's hash of the name gives the parameter's host ID), else the decimal host ID.
    static juce::String parameterIdOf(juce::AudioProcessorParameter& parameter);

  private:
    // [any thread]: a host may hear of changes from its audio thread too.
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
    void add(int parameterIndex, KIND kind, float value);

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::vector<juce::String> ids;
    mutable std::mutex lock;
    std::vector<EVENT> log;
};

} // namespace kestrun::host
