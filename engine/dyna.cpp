#include "engine/dyna.h"

void DYNA::process(juce::dsp::AudioBlock<float>, CV_CURVE&, bool) {}

void DYNA::prepare(const juce::dsp::ProcessSpec&) {}

void DYNA::save(juce::ValueTree, juce::UndoManager*) const {}

void DYNA::load(const juce::ValueTree&) {}
