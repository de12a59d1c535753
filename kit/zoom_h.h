#pragma once
// The horizontal zoom bar of the curve area. Wired by the editor window; the range, the
// drawing and the gestures arrive with the zoom bar's own work.

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

struct MOUSE_TRACKER;

class ZOOM_H : public juce::Component
{
  public:
    ZOOM_H();
    void paint(juce::Graphics& g) override;

    // Receives the help text when the mouse enters.
    std::function<void(const juce::String&)> onHelp;
    MOUSE_TRACKER* tracker = nullptr;
};
