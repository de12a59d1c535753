#pragma once
// A prepared processor on the heap (it is far too large for a stack), plus a block renderer.

#include "core/processor.h"
#include <memory>

inline std::unique_ptr<KestrunAudioProcessor> makeProcessor(double sampleRate = 44100.0,
                                                            int blockSize = 512)
{
    auto p = std::make_unique<KestrunAudioProcessor>();
    p->setRateAndBufferSizeDetails(sampleRate, blockSize);
    p->prepareToPlay(sampleRate, blockSize);
    return p;
}

// Processes one block of a stereo signal with the side-chain bus attached.
inline void processSilence(KestrunAudioProcessor& p, int numSamples)
{
    juce::AudioBuffer<float> buffer(
        juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}
