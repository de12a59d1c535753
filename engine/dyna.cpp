#include "engine/dyna.h"

void DYNA::prepare(const juce::dsp::ProcessSpec&) {}

void DYNA::save(juce::ValueTree, juce::UndoManager*) const {}

void DYNA::load(const juce::ValueTree&) {}
