#pragma once
// Host parameters: the framework's float and bool parameters, each bound to one engine setting
// through a change callback.

#include "core/data_manager.h"
#include <juce_audio_processors/juce_audio_processors.h>

template <typename T> class zubprm : public T
{
  public:
    zubprm(DATA_MANAGER* data, const juce::String& id, const juce::String& name, bool defaultValue)
        : T(juce::ParameterID{id, 0}, name, defaultValue), data(data)
    {
    }

    zubprm(DATA_MANAGER* data, const juce::String& id, const juce::String& name, float minimum,
           float maximum, float defaultValue)
        : T(juce::ParameterID{id, 0}, name,
            juce::NormalisableRange<float>(minimum, maximum, 0.01f, 1.0f), defaultValue),
          data(data)
    {
    }

    // The editor has already written the setting: tell the host as one gesture, and let the
    // echo that comes straight back pass without applying the edit a second time. [message]
    void setFromEditor(float normalisedValue)
    {
        const juce::ScopedValueSetter<bool> guard(echoGuardOnThisThread, true);
        this->beginChangeGesture();
        this->setValueNotifyingHost(normalisedValue);
        this->endChangeGesture();
    }

    // Brings the parameter's value to the engine's setting without telling the host and
    // without running the callback: the setting already holds this value. [any]
    void setQuietly(float normalisedValue)
    {
        auto& base = static_cast<juce::AudioProcessorParameter&>(*this);
        if (base.getValue() == normalisedValue)
            return;
        const juce::ScopedValueSetter<bool> guard(quietOnThisThread, true);
        base.setValue(normalisedValue);
    }

    DATA_MANAGER* data;
    std::function<void(float)> onChange;

  protected:
    void valueChanged(float newValue) { apply(newValue); }
    void valueChanged(bool newValue) { apply(newValue ? 1.0f : 0.0f); }

  private:
    void apply(float value)
    {
        if (quietOnThisThread)
            return;
        if (echoGuardOnThisThread && juce::MessageManager::existsAndIsCurrentThread())
            return;
        if (onChange)
            onChange(value);
        raise(data->hostParamChanged);
    }

    // Per thread, not per object: host automation may arrive on the audio thread while the
    // message thread publishes or echoes, and it must neither be swallowed nor race with them.
    static inline thread_local bool echoGuardOnThisThread = false;
    static inline thread_local bool quietOnThisThread = false;
};

using zubprmFloat = zubprm<juce::AudioParameterFloat>;
using zubprmBool = zubprm<juce::AudioParameterBool>;
