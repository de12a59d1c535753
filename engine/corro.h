#pragma once
// Correlation pre-processing: polarity, mid/side balance, Haas delay and panner, plus the
// correlator switches the spectral engine and the correlation display read.
//
// Entry points for block processing (both [audio]):
//   process(block, amount)  the pre-processing of a stereo block (channels 0 and 1), run while the
//                           correlation curve is on and the plug-in is not mono. `amount` is that
//                           curve's effective amount (modAmount x dryWet x global dry/wet).
//   applyPan(block)         the left/right balance of a stereo block, later in the chain; does
//                           nothing while PAN is 0. Both steps hand a new PAN to `panner`.
//   mixForSidechainAnalysis the main pair's mid against the side-chain's, for "ANALYSE_SC".
//
// Threads: every setting is a single atomic value written by the options menu or load() and read
// once per block. The Haas delay time and the pan reach the delay line and the panner on the
// audio thread, at the start of a block, so neither ever runs half-updated.

#include "engine/sample_delay.h"
#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

class CORRO
{
  public:
    static constexpr int maxDelaySamples = 7680;

    CORRO();

    void prepare(const juce::dsp::ProcessSpec& spec);               // [audio] or [message]
    void process(juce::dsp::AudioBlock<float> block, float amount); // [audio]
    void applyPan(juce::dsp::AudioBlock<float> block);              // [audio]
    // The options menu's "Pan": stored here, taken by the panner at the next block. [any]
    void setPan(float newPan) { pan.store(newPan, std::memory_order_relaxed); }

    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                         // [any]

    std::atomic<bool> analyseSc{false};   // "ANALYSE_SC": correlate main against side-chain
    std::atomic<bool> viewTypeSym{true};  // "VIEW_TYPE_SYM"
    std::atomic<float> avgSpeed{0.15f};   // "AVG_SPEED"
    std::atomic<bool> monoRefChan{false}; // "MONO_REF_CHAN": off keeps L as the reference, on R
    std::atomic<bool> invertL{false};     // "invert_L"
    std::atomic<bool> invertR{false};     // "invert_R"
    std::atomic<float> subMaxHz{200.0f};  // "sub_max_hz"
    std::atomic<bool> crossShape{true};   // "CROSS_SHAPE": sine band crossfade, else linear
    std::atomic<float> msBalance{0.0f};   // -1 mid only .. 1 side only; not stored
    std::atomic<bool> useHaas{false};     // "USE_HAAS"
    std::atomic<float> pan{0.0f};         // "PAN", -1..1
    double sampleRate = 44100.0;
    std::atomic<float> haasDelayMs{10.0f}; // "HAAS_DELAY_MS"
    int haasDelaySamples = 256;            // the delay last set

    SAMPLE_DELAY haasDelay{maxDelaySamples};
    juce::dsp::DryWetMixer<float> haasMixer;
    juce::dsp::Panner<float> panner;

  private:
    float takePan(); // [audio]
    float panApplied = 0.0f;
    bool haasWasOn = false;
};

// With "ANALYSE_SC" the correlator compares the main input with the side-chain: the left channel
// takes the mid of the main pair and the right the mid of the side-chain. [audio]
void mixForSidechainAnalysis(float* left, float* right, const float* scLeft, const float* scRight,
                             int n);
