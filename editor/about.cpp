#include "editor/about.h"
#include "editor/editor_colours.h"

ABOUT::ABOUT()
{
    setOpaque(true);
}

void ABOUT::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
