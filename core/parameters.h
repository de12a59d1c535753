#pragma once
// Host parameters: the framework's float and bool parameters, each bound to one engine setting
// through a change callback.

#include "core/data_manager.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <utility>

// Each framework parameter declares its own valueChanged overload (float for the float one, bool
// for the bool one). This layer overrides exactly the one its base declares, so the compiler checks
// the signature: an overload that matches no base function would compile and never be called.
template <typename Base, typename Derived> class zubprmBase;

template <typename Derived>
class zubprmBase<juce::AudioParameterFloat, Derived> : public juce::AudioParameterFloat
{
  public:
    using juce::AudioParameterFloat::AudioParameterFloat;

  protected:
    void valueChanged(float newValue) override { static_cast<Derived&>(*this).apply(newValue); }
};

template <typename Derived>
class zubprmBase<juce::AudioParameterBool, Derived> : public juce::AudioParameterBool
{
  public:
    using juce::AudioParameterBool::AudioParameterBool;

  protected:
    void valueChanged(bool newValue) override
    {
        static_cast<Derived&>(*this).apply(newValue ? 1.0f : 0.0f);
    }
};

template <typename T> class zubprm : public zubprmBase<T, zubprm<T>>
{
    using Base = zubprmBase<T, zubprm<T>>;
    friend Base;

  public:
    zubprm(DATA_MANAGER* dataToUse, const juce::String& id, const juce::String& parameterName,
           bool defaultValue)
        : Base(juce::ParameterID{id, 0}, parameterName, defaultValue), data(dataToUse)
    {
    }

    zubprm(DATA_MANAGER* dataToUse, const juce::String& id, const juce::String& parameterName,
           float minimum, float maximum, float defaultValue)
        : Base(juce::ParameterID{id, 0}, parameterName,
               juce::NormalisableRange<float>(minimum, maximum, 0.01f, 1.0f), defaultValue),
          data(dataToUse)
    {
    }

    // The editor has already written the setting: tell the host, and let the echo that comes
    // straight back pass without applying the edit a second time. Within an open editor
    // gesture (a drag) it is one change of that gesture; otherwise (a wheel step, a reset, a
    // click) a gesture of its own. [message]
    void setFromEditor(float normalisedValue)
    {
        const GuardOnThisThread guard(echoGuardThread);
        if (editorGestureOpen)
        {
            this->setValueNotifyingHost(normalisedValue);
            return;
        }
        this->beginChangeGesture();
        this->setValueNotifyingHost(normalisedValue);
        this->endChangeGesture();
    }

    // A drag of the editor's control: the host hears one gesture from the press that starts
    // editing to the release, however many steps lie between (hosts record an automation pass
    // and an undo step per gesture). Opening an open one or ending an ended one does nothing,
    // so a release or a closing editor may always end it. [message]
    void beginEditorGesture()
    {
        if (std::exchange(editorGestureOpen, true))
            return;
        this->beginChangeGesture();
    }
    void endEditorGesture()
    {
        if (!std::exchange(editorGestureOpen, false))
            return;
        this->endChangeGesture();
    }
    bool isInEditorGesture() const { return editorGestureOpen; }

    // Brings the parameter's value to the engine's setting without telling the host and
    // without running the callback: the setting already holds this value. A changed value stays
    // unheard until it is published or the host sets the parameter itself. [any]
    void setQuietly(float normalisedValue)
    {
        auto& base = static_cast<juce::AudioProcessorParameter&>(*this);
        if (base.getValue() == normalisedValue)
            return;
        const GuardOnThisThread guard(quietThread);
        base.setValue(normalisedValue);
        unheard.store(true, std::memory_order_relaxed);
    }

    // True once for a value the host has not heard (the flag is taken). [any]
    bool takeUnheard() { return unheard.exchange(false, std::memory_order_relaxed); }
    // The host has the value: it read it itself (after it restored a session). [any]
    void markHeard() { unheard.store(false, std::memory_order_relaxed); }

    DATA_MANAGER* data;
    std::function<void(float)> onChange;

  private:
    // The base's valueChanged, for either kind: host automation, the editor's echo or a quiet
    // publish.
    void apply(float newValue)
    {
        const auto self = juce::Thread::getCurrentThreadId();
        if (quietThread.load(std::memory_order_relaxed) == self)
            return;
        // From the host (automation) or told to it (the editor's edit): the host has it.
        markHeard();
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
    // Set up to this point: the engine starts from its own program, the host from the defaults.
    std::atomic<bool> unheard{true};
    // An editor gesture is open. [message]
    bool editorGestureOpen = false;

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
