#include "editor/switcher.h"
#include "editor/editor_colours.h"

SWITCHER::SWITCHER()
{
    setOpaque(true);
}

void SWITCHER::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
