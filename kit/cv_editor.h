#pragma once
// The curve editor: draws and edits the current curve. Wired by the editor window; the drawing
// and the interaction arrive with the curve editor's own work.

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <vector>

class DATA_MANAGER;
class ZOOM_H;

// The curve editor's rubber-band selection, in editor pixels; the segment strip also writes a
// box into it to select a whole segment.
struct CV_SELECTION
{
    bool active = false;
    bool ready = false;
    bool moving = false;
    float minSize = 15.0f;
    juce::Rectangle<float> box;
    juce::Rectangle<float> startBox;
    juce::Rectangle<float> clearMarker;
    std::array<juce::Rectangle<float>, 8> handles{};
    int grabbedHandle = -1;
    // Indices of the selected points, ascending.
    std::vector<int> selected;
};

class CV_EDITOR : public juce::Component
{
  public:
    CV_EDITOR();
    void paint(juce::Graphics& g) override;

    // Fills the selection from its box (the box grown by a pixel on each side); with no point
    // inside, the selection is cleared.
    void collectSelectedPoints();
    // Opens the curve menu: the whole menu (full) or the point menu of a main point.
    void showCurveMenu(int pointIndex, bool full);

    DATA_MANAGER* data = nullptr;
    ZOOM_H* zoom = nullptr;
    // The segment editor's pick (main point, segment, and whether a pick is held), for the
    // segment highlight.
    const int* segPressedPoint = nullptr;
    const int* segPressedSegment = nullptr;
    const bool* segPicked = nullptr;
    CV_SELECTION selection;
};
