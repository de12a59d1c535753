#pragma once
// The scope at the top of the editor: the signal's recent history in time with the host.
// Wired by the editor window; the traces arrive with the scope's own work.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;
class ZOOM_H;

class SCOPE : public juce::Component
{
  public:
    SCOPE();
    void paint(juce::Graphics& g) override;
    // Per-frame refresh hook: repaints the whole scope, or only the area new audio changed when
    // "Optimize paint" is on. Empty until the traces exist.
    void repaintChangedArea() {}

    DATA_MANAGER* data = nullptr;
    ZOOM_H* zoomBar = nullptr;
};
