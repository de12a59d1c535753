#pragma once
// The curve editor's rubber-band selection: a box in editor pixels, the points inside it and the
// eight handles that scale or move them as a group. The segment editor writes a box into it to
// select a whole segment. The operations are CV_EDITOR's (kit/cv_selection.cpp).

#include <juce_graphics/juce_graphics.h>
#include <array>
#include <vector>

struct CV_SELECTION
{
    static constexpr int numHandles = 8;
    // The handles: 0 top edge, 1 bottom edge, 2 left edge, 3 right edge, 4 width about the
    // centre, 5 height about the centre, 6 horizontal move, 7 vertical move.
    enum : int
    {
        top = 0,
        bottom,
        left,
        right,
        width,
        height,
        moveHorizontal,
        moveVertical
    };

    CV_SELECTION() { selected.reserve(128); }

    bool active = false;
    bool ready = false;
    bool moving = false;
    float minSize = 15.0f;
    juce::Rectangle<float> box;
    juce::Rectangle<float> startBox;
    juce::Rectangle<float> clearMarker;
    std::array<juce::Rectangle<float>, numHandles> handles{};
    int grabbedHandle = -1;
    // Indices of the selected points, ascending.
    std::vector<int> selected;
};
