#pragma once
// Runs the message loop for a while: what JUCE's MessageManager::runDispatchLoopUntil does, for
// builds where that call does not exist. Ours permit no modal loops (the plug-in must never run
// one inside a host), which also takes that call away from the programs that drive the message
// loop themselves: the hosting tool and the tests. They dispatch through the same platform call
// the framework's own loop uses. Message thread only.

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's Linux message dispatch (juce_linux_Messaging.cpp): handles one pending
// message or event and returns true; with returnIfNoPendingMessages, returns false when there
// is none.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace message_loop
{
// Dispatches messages until the given time has passed, or a quit message was posted (then
// returns false).
inline bool runFor(int milliseconds)
{
    auto* mm = juce::MessageManager::getInstance();
    jassert(mm->isThisTheMessageThread());
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (!mm->hasStopMessageBeenSent())
    {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
        if (juce::Time::currentTimeMillis() >= end)
            break;
    }
    return !mm->hasStopMessageBeenSent();
}
} // namespace message_loop
