#pragma once
// The source strips: per modulation source its on switch, rate and history. Wired by the editor
// window; the strips arrive with their own work.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;

class BOT_LFO_RATES : public juce::Component
{
  public:
    BOT_LFO_RATES();
    void paint(juce::Graphics& g) override;

    DATA_MANAGER* data = nullptr;
};
