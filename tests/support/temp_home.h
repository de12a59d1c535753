#pragma once
// Points HOME (and so the documents folder) at a fresh temporary folder for one test.

#include "support/unique_temp.h"
#include <juce_core/juce_core.h>
#include <cstdlib>

class TEMP_HOME
{
  public:
    TEMP_HOME()
    {
        if (const char* old = std::getenv("HOME"))
            oldHome = old;
        home = uniqueTempChild("kestrun_home");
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
