#include "kit/zoom_h.h"
#include "editor/editor_colours.h"

ZOOM_H::ZOOM_H()
{
    setOpaque(true);
}

void ZOOM_H::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
