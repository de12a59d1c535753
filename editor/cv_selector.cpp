#include "editor/cv_selector.h"
#include "editor/editor_colours.h"

CV_SELECTOR::CV_SELECTOR()
{
    setOpaque(true);
}

void CV_SELECTOR::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
