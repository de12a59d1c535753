#pragma once
// Spectral settings: FFT size, hop, window, mono switch, cutoff and the band split.

#include <juce_data_structures/juce_data_structures.h>
#include <atomic>

class STFT_ENGINE;

class STFT_SETTINGS
{
public:
    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node, int kind);                 // [any]

    STFT_ENGINE* stft = nullptr;
    // The processing-mode switch: a new instance processes in mono.
    std::atomic<bool> isMono{true};
    std::atomic<float> cutoffFader{0.0f};
};
