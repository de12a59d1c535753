#pragma once
// The right-hand column: limiter switch and peak readout at the top, then the recorder panel,
// the source strips and the modulation grid. Wired by the editor window; the top strip and
// the limiter menu arrive with the right panel's own work.

#include "editor/bot_lfo_rates.h"
#include "editor/botmx.h"
#include "editor/recorder_panel.h"

class DATA_MANAGER;

class RIGHT : public juce::Component
{
  public:
    RIGHT();
    void resized() override;
    void paint(juce::Graphics& g) override;
    // Per-frame refresh hook (the master's held peak changed): repaints the peak readout.
    // Empty until the top strip exists.
    void repaintPeakReadout() {}

    DATA_MANAGER* data = nullptr;
    juce::Rectangle<int> bounds;
    int width = 0, height = 0;
    RECORDER recorder;
    BOT_LFO_RATES rates;
    BOTMX botmx;
};
