#pragma once
// Host parameters: the framework's float and bool parameters, each bound to one engine setting
// through a change callback.

#include "core/data_manager.h"
#include <juce_audio_processors/juce_audio_processors.h>

template <typename T> class zubprm : public T
{
  public:
    zubprm(DATA_MANAGER* dataToUse, const juce::String& id, const juce::String& parameterName,
           bool defaultValue)
        : T(juce::ParameterID{id, 0}, parameterName, defaultValue), data(dataToUse)
    {
    }

    zubprm(DATA_MANAGER* dataToUse, const juce::String& id, const juce::String& parameterName,
           float minimum, float maximum, float defaultValue)
        : T(juce::ParameterID{id, 0}, parameterName,
            juce::NormalisableRange<float>(minimum, maximum, 0.01f, 1.0f), defaultValue),
          data(dataToUse)
    {
    }

    // The editor has already written the setting: tell the host as one gesture, and let the
    // echo that comes straight back pass without applying the edit a second time. [message]
    void setFromEditor(float normalisedValue)
    {
        const GuardOnThisThread guard(echoGuardThread);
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
        const GuardOnThisThread guard(quietThread);
        base.setValue(normalisedValue);
    }

    DATA_MANAGER* data;
    std::function<void(float)> onChange;

  protected:
    void valueChanged(float newValue) { apply(newValue); }
    void valueChanged(bool newValue) { apply(newValue ? 1.0f : 0.0f); }

  private:
    void apply(float newValue)
    {
        const auto self = juce::Thread::getCurrentThreadId();
        if (quietThread.load(std::memory_order_relaxed) == self)
            return;
        if (echoGuardThread.load(std::memory_order_relaxed) == self)
            return;
        if (onChange)
            onChange(newValue);
        raise(data->hostParamChanged);
    }

    // The thread that is echoing an editor edit or publishing the engine's value: only that
    // thread's own callback is held back, so host automation arriving on the audio thread
    // meanwhile is applied. A thread ID in an atomic rather than thread-local storage, which a
    // dlopen'ed plug-in may allocate lazily on the audio thread.
    using ThreadID = juce::Thread::ThreadID;
    std::atomic<ThreadID> echoGuardThread{nullptr};
    std::atomic<ThreadID> quietThread{nullptr};

    struct GuardOnThisThread
    {
        explicit GuardOnThisThread(std::atomic<ThreadID>& slotToUse) : slot(slotToUse)
        {
            slot.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
        }
        ~GuardOnThisThread() { slot.store(nullptr, std::memory_order_relaxed); }
        std::atomic<ThreadID>& slot;
    };
};

using zubprmFloat = zubprm<juce::AudioParameterFloat>;
using zubprmBool = zubprm<juce::AudioParameterBool>;
