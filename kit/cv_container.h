#pragma once
// The curve area: the curve editor, the segment strip, the zoom bar and the module selector,
// stacked by fixed fractions of the area. Each child carries a component ID by which its
// siblings find it.

#include "editor/cv_selector.h"
#include "kit/cv_editor.h"
#include "kit/seg_editor.h"
#include "kit/zoom_h.h"

class DATA_MANAGER;

class CV_CONTAINER : public juce::Component
{
  public:
    CV_CONTAINER();
    void resized() override;
    void paint(juce::Graphics& g) override;

    DATA_MANAGER* data = nullptr;
    CV_SELECTOR selector;
    CV_EDITOR editor;
    SEG_EDITOR segEditor;
    ZOOM_H zoom;
    juce::Rectangle<int> bounds;
    // The curve menu's symbol, right of the module selector.
    juce::Rectangle<float> menuIconArea;
    int width = 0, height = 0;
};
