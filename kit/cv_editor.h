#pragma once
// The curve editor: draws and edits the current curve. Wired by the editor window; the drawing
// and the interaction arrive with the curve editor's own work.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;
class ZOOM_H;

class CV_EDITOR : public juce::Component
{
  public:
    CV_EDITOR();
    void paint(juce::Graphics& g) override;

    DATA_MANAGER* data = nullptr;
    ZOOM_H* zoom = nullptr;
    // The segment editor's pick (main point, segment, and whether a pick is held), for the
    // segment highlight.
    const int* segPressedPoint = nullptr;
    const int* segPressedSegment = nullptr;
    const bool* segPicked = nullptr;
};
