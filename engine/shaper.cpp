#include "engine/shaper.h"

void SHAPER::process(juce::dsp::AudioBlock<float>, CV_CURVE&, bool) {}

void SHAPER::prepare(const juce::dsp::ProcessSpec&) {}

void SHAPER::save(juce::ValueTree, juce::UndoManager*) const {}

void SHAPER::load(const juce::ValueTree&) {}
