#pragma once
// The curve recorder's panel: the recorded modulation curve, its playhead and level. Wired by
// the editor window; the drawing and the gestures arrive with the recorder panel's own work.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;

class RECORDER : public juce::Component
{
  public:
    RECORDER();
    void paint(juce::Graphics& g) override;
    // Per-frame refresh hook while the recorder is on: repaints the strip the playhead crossed
    // and the band the level moved in. Empty until the panel's drawing exists.
    void repaintPlayhead() {}

    DATA_MANAGER* data = nullptr;
};
