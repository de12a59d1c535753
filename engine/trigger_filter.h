#pragma once
// Pre-filter of the LFO trigger detector: one biquad (high-, low-, band- or all-pass) run over
// the detector's mono input.

#include "basics/constants.h"
#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

class TRIGGER_FILTER
{
  public:
    // The engine's sample rate (see IIR_SHIFTER).
    explicit TRIGGER_FILTER(const std::atomic<double>* sampleRate);
    // Sizes the analysis buffer, designs the filter and resets it. [audio] or [message]
    void prepare(const juce::dsp::ProcessSpec& spec);
    // Designs the biquad from type, freq, q and the sample rate, writing the coefficients in place
    // (no allocation). Only the audio thread calls it while processing runs. [audio]
    void updateCoefficients();
    // The menu's way in: the next block redesigns the filter on the audio thread. [message]
    void requestUpdate() { raise(coefficientsDirty); }
    // Applies a pending redesign; called once per block before filtering. [audio]
    void applyPendingUpdate();
    // Runs the filter over the first n samples of the analysis buffer. [audio]
    void filterAnalysis(int n);

    const std::atomic<double>* sampleRate;
    const juce::StringArray typeNames{"HP", "LP", "BP", "AP"};
    juce::dsp::IIR::Filter<float> filter;
    juce::AudioBuffer<float> analysis;
    std::atomic<int> type{0};
    int typeChoice = 0;
    std::atomic<float> freq{1700.0f};
    std::atomic<float> q{1.5f};
    std::atomic<bool> usePreFilter{true};
    std::atomic<bool> showFiltered{true};
    BYTE_FLAG coefficientsDirty{0};
};
