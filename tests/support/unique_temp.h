#pragma once
// A name in the temporary folder that no other test process picks: test processes run in
// parallel, so a name chosen by check-then-create (juce::File::getNonexistentChildFile) can be
// chosen by two of them at once.

#include <juce_core/juce_core.h>
#include <unistd.h>

inline juce::File uniqueTempChild(const juce::String& prefix, const juce::String& suffix = {})
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile(prefix + "_" + juce::String((int)::getpid()) + "_" +
                      juce::String::toHexString(juce::Random().nextInt64()) + suffix);
}
