#include "editor/recorder_panel.h"
#include "editor/editor_colours.h"

RECORDER::RECORDER()
{
    setOpaque(true);
}

void RECORDER::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
