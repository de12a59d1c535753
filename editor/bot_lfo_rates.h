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
    // Per-frame refresh hook, for each source that is on: repaints that source's history
    // display. Empty until the strips exist.
    void repaintHistory(int /*source*/) {}

    DATA_MANAGER* data = nullptr;
};
