#include "kit/cv_editor.h"
#include "editor/editor_colours.h"

CV_EDITOR::CV_EDITOR()
{
    setOpaque(true);
}

void CV_EDITOR::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
