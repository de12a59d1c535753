#pragma once
// The module selector under the curve editor: one tab per curve with its on lamp and amount
// fader. Wired by the editor window; the tabs arrive with the module selector's own work.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;

class CV_SELECTOR : public juce::Component
{
  public:
    CV_SELECTOR();
    void paint(juce::Graphics& g) override;
    // Per-frame refresh hook for a tab whose amount is modulated: repaints its fader grown by
    // 2 px. Empty until the tabs exist.
    void repaintFaderMark(int /*tab*/) {}

    DATA_MANAGER* data = nullptr;
};
