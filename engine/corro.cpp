#include "engine/corro.h"

void CORRO::process(juce::AudioBuffer<float>&, float) {}

void CORRO::prepare(const juce::dsp::ProcessSpec& spec)
{
    panner.setRule(juce::dsp::PannerRule::balanced);
    panner.prepare({spec.sampleRate, spec.maximumBlockSize, 2});
}

void CORRO::save(juce::ValueTree, juce::UndoManager*) const {}

void CORRO::load(const juce::ValueTree&) {}
