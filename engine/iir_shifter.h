#pragma once
// The IIR all-pass shifter: stacked all-pass stages that pile up phase shift around a cutoff.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

class IIR_SHIFTER
{
public:
    explicit IIR_SHIFTER(const double* sampleRate) : sampleRate(sampleRate) {}
    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                           // [any]
    // The whole shifter step on one channel (mono) or two one-channel blocks. [audio]
    void process(juce::dsp::AudioBlock<float> block, float amount);
    void processStereo(juce::dsp::AudioBlock<float> left, juce::dsp::AudioBlock<float> right, float amount);

    const double* sampleRate;
    std::atomic<bool> isOn{false};
    std::atomic<bool> evenIfSpectralOff{false};
    // A stage-count change waits for the silent middle of the mute fade.
    std::atomic<bool> fading{false};
};
