#include "engine/corro.h"

void CORRO::prepare(const juce::dsp::ProcessSpec&) {}

void CORRO::save(juce::ValueTree, juce::UndoManager*) const {}

void CORRO::load(const juce::ValueTree&) {}
