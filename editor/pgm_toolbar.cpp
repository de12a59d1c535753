#include "editor/pgm_toolbar.h"
#include "editor/editor_colours.h"

PGM_TOOLBAR::PGM_TOOLBAR()
{
    setOpaque(true);
    addAndMakeVisible(outputPot);
    addAndMakeVisible(inputPot);
    inputPot.undoKind = inputUndoKind;
    outputPot.undoKind = outputUndoKind;
}

void PGM_TOOLBAR::resized()
{
    const int w = getWidth(), h = getHeight();
    const int potWidth = juce::jmax(0, w - (int)(0.95f * (float)w));
    inputPot.setBounds(2, 0, potWidth, h);
    outputPot.setBounds((int)(0.95f * (float)w) - 2, 0, potWidth, h);
}

void PGM_TOOLBAR::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
