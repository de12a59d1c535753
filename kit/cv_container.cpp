#include "kit/cv_container.h"
#include "editor/editor_colours.h"

CV_CONTAINER::CV_CONTAINER()
{
    setOpaque(true);
    setComponentID("cv_container");
    selector.setComponentID("cv_selector");
    editor.setComponentID("cv_editor");
    segEditor.setComponentID("seg_editor");
    zoom.setComponentID("zoom");
    // The zoom bar goes last, on top.
    addAndMakeVisible(editor);
    addAndMakeVisible(selector);
    addAndMakeVisible(segEditor);
    addAndMakeVisible(zoom);
}

void CV_CONTAINER::resized()
{
    width = getWidth();
    height = getHeight();
    bounds = getLocalBounds();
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
}

void CV_CONTAINER::paint(juce::Graphics& g)
{
    // Only the gaps between the (opaque) children show the area's own fill.
    for (auto* child : getChildren())
        if (child->isOpaque() && child->isVisible())
            g.excludeClipRegion(child->getBounds());
    g.fillAll(juce::Colour(editorColours::windowBackground));
}
