#include "kit/seg_editor.h"
#include "editor/editor_colours.h"

SEG_EDITOR::SEG_EDITOR()
{
    setOpaque(true);
}

void SEG_EDITOR::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
