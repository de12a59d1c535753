#include "engine/fir_octaver.h"

void FIR_OCTAVER::prepare(const juce::dsp::ProcessSpec&) {}

void FIR_OCTAVER::save(juce::ValueTree, juce::UndoManager*) const {}

void FIR_OCTAVER::load(const juce::ValueTree&) {}
