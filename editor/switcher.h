#pragma once
// The program-slot switcher: twelve slots named after the notes that select them by MIDI.
// Wired by the editor window; the cells arrive with the switcher's own work.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;
class SWITCHER_STATE;

class SWITCHER : public juce::Component
{
  public:
    SWITCHER();
    void paint(juce::Graphics& g) override;

    DATA_MANAGER* data = nullptr;
    SWITCHER_STATE* state = nullptr;
};
