#include "kit/volume_pot.h"
#include "editor/editor_colours.h"

void Tzub_pot::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
