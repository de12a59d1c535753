#include "engine/iir_shifter.h"

void IIR_SHIFTER::prepare(const juce::dsp::ProcessSpec&) {}

void IIR_SHIFTER::save(juce::ValueTree, juce::UndoManager*) const {}

void IIR_SHIFTER::load(const juce::ValueTree&) {}
