#pragma once
// Points HOME (and so the documents folder) at a fresh temporary folder for one test.

#include <juce_core/juce_core.h>
#include <cstdlib>
#include <unistd.h>

class TEMP_HOME
{
  public:
    TEMP_HOME()
    {
        if (const char* old = std::getenv("HOME"))
            oldHome = old;
        // Test processes run in parallel: the name must not be chosen by a check-then-create.
        home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("kestrun_home_" + juce::String((int)::getpid()) + "_" +
                                 juce::String::toHexString(juce::Random().nextInt64()));
        home.createDirectory();
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~TEMP_HOME()
    {
        ::setenv("HOME", oldHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::File presetRoot() const { return home.getChildFile("Documents/Kestrun/Presets"); }

    juce::File home;

  private:
    juce::String oldHome;
};
