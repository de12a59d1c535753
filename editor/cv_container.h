#pragma once
// The curve area: the curve editor, the segment strip, the zoom bar and the module selector,
// stacked by fixed fractions of the area. Each child carries a component ID by which its
// siblings find it. A press on the area itself (the menu symbol right of the selector, the gaps
// between the children) opens the whole curve menu.

#include "editor/cv_selector.h"
#include "kit/cv_editor.h"
#include "kit/seg_editor.h"
#include "kit/zoom_h.h"

#include <array>

class DATA_MANAGER;

class CV_CONTAINER : public juce::Component
{
  public:
    CV_CONTAINER();
    // Binds the engine's data to the area and each of its parts, and the parts to each other.
    void attach(DATA_MANAGER& dm);
    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

    DATA_MANAGER* data = nullptr;
    CV_SELECTOR selector;
    CV_EDITOR editor;
    SEG_EDITOR segEditor;
    ZOOM_H zoom;
    // The curve menu's symbol, right of the module selector.
    juce::Rectangle<float> menuIconArea;
    int width = 0, height = 0;

  private:
    // The symbol's three bars, laid out with the area.
    std::array<juce::Rectangle<float>, 3> menuSymbolBars{};
};
