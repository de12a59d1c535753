#include "editor/cv_container.h"
#include "kit/panel_gaps.h"
#include "kit/curve_area_colours.h"
#include "kit/status_line.h"
#include "core/data_manager.h"

namespace
{
constexpr float symbolBarThickness = 2.0f;
}

CV_CONTAINER::CV_CONTAINER()
{
    setOpaque(true);
    setTitle("Curve area");
    setComponentID("cv_container");
    selector.setComponentID("cv_selector");
    editor.setComponentID("cv_editor");
    segEditor.setComponentID("seg_editor");
    zoom.setComponentID("zoom");
    // The module selector changes only where it repaints itself (a tab, a fader mark): it keeps
    // its picture, so a repaint of the whole window copies it instead of drawing it again.
    selector.setBufferedToImage(true);
    // The zoom bar goes last, on top.
    addAndMakeVisible(editor);
    addAndMakeVisible(selector);
    addAndMakeVisible(segEditor);
    addAndMakeVisible(zoom);
}

void CV_CONTAINER::attach(DATA_MANAGER& dm)
{
    data = &dm;
    selector.data = &dm;
    editor.attach(dm, zoom, segEditor);
    segEditor.attach(dm, zoom);
    zoom.tracker = &dm.mouseTracker;
    zoom.onHelp = forwardHelpText(*this, dm);
}

void CV_CONTAINER::resized()
{
    width = getWidth();
    height = getHeight();
    editor.setBoundsRelative(0.0f, 0.0f, 1.0f, 0.7906f);
    segEditor.setBoundsRelative(0.0f, 0.7973f, 1.0f, 0.067f);
    // The strip scales its vertical drags by the curve editor's height.
    segEditor.editorHeight = editor.getHeight();
    zoom.setBoundsRelative(0.0f, 0.871f, 1.0f, 0.0469f);
    selector.setBoundsRelative(0.0f, 0.9246f, 0.95f, 0.0804f);
    const auto s = selector.getBounds();
    menuIconArea = juce::Rectangle<int>(s.getRight(), s.getY(), juce::jmax(0, width - s.getRight()),
                                        s.getHeight())
                       .toFloat();

    const float insetX = 0.005f * (float)width, insetY = 0.03f * (float)height;
    const juce::Rectangle<float> symbol{menuIconArea.getX() + insetX, menuIconArea.getY() + insetY,
                                        juce::jmax(0.0f, menuIconArea.getWidth() - 2.0f * insetX),
                                        juce::jmax(0.0f, menuIconArea.getHeight() - 2.0f * insetY)};
    const float half = 0.5f * symbolBarThickness;
    const float rows[] = {symbol.getY(), symbol.getCentreY(), symbol.getBottom()};
    for (size_t i = 0; i < menuSymbolBars.size(); ++i)
        menuSymbolBars[i] = {symbol.getX(), rows[i] - half, symbol.getWidth(), symbolBarThickness};
}

void CV_CONTAINER::paint(juce::Graphics& g)
{
    fillGapsBetweenOpaqueChildren(g, *this, juce::Colour(curveAreaColours::areaBackground));
    g.setColour(juce::Colour(curveAreaColours::menuSymbol));
    for (const auto& bar : menuSymbolBars)
        g.fillRect(bar);
}

void CV_CONTAINER::mouseDown(const juce::MouseEvent&)
{
    editor.showCurveMenu(0, true);
}
