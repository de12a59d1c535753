#include "editor/right.h"
#include "editor/editor_colours.h"

RIGHT::RIGHT()
{
    setOpaque(true);
    addAndMakeVisible(recorder);
    addAndMakeVisible(rates);
    addAndMakeVisible(botmx);
}

void RIGHT::resized()
{
    width = getWidth();
    height = getHeight();
    bounds = getLocalBounds();
    const float h = (float)height;
    recorder.setBounds(0, (int)(0.05f * h), width, juce::jmax((int)(0.19f * h), 0));
    rates.setBounds(0, (int)(0.24f * h), width, juce::jmax(height - (int)(0.9f * h), 0));
    const int gridTop = rates.getBottom() + 4;
    const int gridBottom = (int)(0.75f * h);
    botmx.setBounds(0, gridTop, width, juce::jmax(gridBottom - gridTop, 0));
}

void RIGHT::paint(juce::Graphics& g)
{
    // Only the gaps between the (opaque) children show the area's own fill.
    for (auto* child : getChildren())
        if (child->isOpaque() && child->isVisible())
            g.excludeClipRegion(child->getBounds());
    g.fillAll(juce::Colour(editorColours::windowBackground));
}
