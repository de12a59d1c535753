#pragma once
// The segment strip under the curve editor. Wired by the editor window; the drawing and the
// segment gestures arrive with the segment editor's own work.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;
class ZOOM_H;

class SEG_EDITOR : public juce::Component
{
  public:
    SEG_EDITOR();
    void paint(juce::Graphics& g) override;

    DATA_MANAGER* data = nullptr;
    ZOOM_H* zoom = nullptr;
    // The last picking press: main point and segment (-1 none), and whether a pick is held.
    int pressedPoint = -1;
    int pressedSegment = -1;
    bool picked = false;
    // The curve editor's height in pixels, set by the curve area's layout.
    int editorHeight = 0;
};
