#pragma once
// The about panel over the curve area, hidden until the toolbar shows it. Wired by the editor
// window; its text and the update check arrive with the about panel's own work.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;

class ABOUT : public juce::Component
{
  public:
    ABOUT();
    void paint(juce::Graphics& g) override;

    DATA_MANAGER* data = nullptr;
};
