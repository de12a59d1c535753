#include "editor/bot_lfo_rates.h"
#include "editor/editor_colours.h"

BOT_LFO_RATES::BOT_LFO_RATES()
{
    setOpaque(true);
}

void BOT_LFO_RATES::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}
