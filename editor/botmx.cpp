#include "editor/botmx.h"
#include "editor/editor_colours.h"

BOTMX::BOTMX()
{
    setOpaque(true);
    for (int i = 0; i < (int)cells.size(); ++i)
    {
        cells[(size_t)i].index = i;
        cells[(size_t)i].source = i / numDestinations;
        cells[(size_t)i].destination = i % numDestinations;
    }
}

void BOTMX::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}

void BOTMX::collectActiveCells()
{
    // No cell has an area yet: nothing shows a live value.
    liveRects.clearQuick();
}
