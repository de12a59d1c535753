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
        echoGuard.store(true, std::memory_order_relaxed);
        this->beginChangeGesture();
        this->setValueNotifyingHost(normalisedValue);
        this->endChangeGesture();
        echoGuard.store(false, std::memory_order_relaxed);
    }

    // Brings the parameter's value to the engine's setting without telling the host and
    // without running the callback: the setting already holds this value. [message]
    void setQuietly(float normalisedValue)
    {
        auto& base = static_cast<juce::AudioProcessorParameter&>(*this);
        if (base.getValue() == normalisedValue)
            return;
        quiet.store(true, std::memory_order_relaxed);
        base.setValue(normalisedValue);
        quiet.store(false, std::memory_order_relaxed);
    }

    DATA_MANAGER* data;
    std::function<void(float)> onChange;

  protected:
    void valueChanged(float newValue) { apply(newValue); }
    void valueChanged(bool newValue) { apply(newValue ? 1.0f : 0.0f); }

  private:
    void apply(float value)
    {
        if (quiet.load(std::memory_order_relaxed))
            return;
        if (echoGuard.load(std::memory_order_relaxed) &&
            juce::MessageManager::existsAndIsCurrentThread())
            return;
        if (onChange)
            onChange(value);
        raise(data->hostParamChanged);
    }

    // Set on the message thread while host automation may reach the same parameter on the
    // audio thread.
    std::atomic<bool> echoGuard{false};
    std::atomic<bool> quiet{false};
};

using zubprmFloat = zubprm<juce::AudioParameterFloat>;
using zubprmBool = zubprm<juce::AudioParameterBool>;
