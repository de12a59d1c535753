#include "editor/scope.h"
#include "editor/editor_colours.h"

SCOPE::SCOPE()
{
    setOpaque(true);
}

void SCOPE::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
