#include "engine/shaper.h"

void SHAPER::prepare(const juce::dsp::ProcessSpec&) {}

void SHAPER::save(juce::ValueTree, juce::UndoManager*) const {}

void SHAPER::load(const juce::ValueTree&) {}
