#pragma once
// The IIR all-pass shifter: stacked all-pass stages that pile up phase shift around a cutoff.
//
// Two banks of 32 stages per channel: "TPT" (first-order topology-preserving all-passes, whose
// left and right cutoffs can be spread apart) and "IIR" (second-order all-pass biquads with a Q).
// The output is mixed with the dry signal by the phase curve's effective amount when useDryWet is
// set. A change of the stage count is taken at the silent middle of a mute fade.
//
// Entry points for block processing (all [audio]):
//   run(block, amount, mono)      the whole shifter step of a block: fade bookkeeping, process on
//                                 channel 0 (mono) or processStereo on channels 0 and 1, then the
//                                 fade ramp over every channel of the block.
//   process(block, amount)        the shifter on one one-channel block (mono operation).
//   processStereo(l, r, amount)   the same on two one-channel blocks.
// `amount` is the phase curve's effective amount (modAmount x dryWet x global dry/wet).
//
// Threads: the settings are atomics written by the options menu and by load() on the message
// thread (or by a MIDI slot switch on the audio thread) and read once per block. Filter
// coefficients are only ever designed on the audio thread, inside the block's stage update, so a
// filter never meets a half-written coefficient set.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <cstdint>

// Which bank the shifter runs ("TAP_TYPE", in the order of tapTypeNames).
namespace tap_type
{
enum : int
{
    tpt = 0,
    iir = 1,
    count = 2
};
} // namespace tap_type

struct SHIFTER_PARAMS
{
    const std::atomic<double>* sampleRate = nullptr;
    std::atomic<float> freq{50.0f}; // "FREQ": target cutoff, Hz
    std::atomic<float> q{0.7f};     // "Q": target resonance of the IIR stages
    float smoothedFreq = 50.0f;
    float smoothedQ = 0.7f;
    float smoothing = 0.001f;        // IIR smoothing coefficient, recomputed per block
    std::atomic<float> spread{0.0f}; // "SPREAD": relative L/R cutoff difference of TPT stages
};

struct IIR_STAGE
{
    int index = 0;
    juce::dsp::IIR::Filter<float> filters[2]; // left, right (one shared design)
};

struct IIR_BANK
{
    int count = 4;
    SHIFTER_PARAMS* params = nullptr;
    float freq = 50.0f, q = 0.7f; // the values last designed
    IIR_STAGE stages[32];
};

struct TPT_STAGE
{
    int index = 0;
    juce::dsp::FirstOrderTPTFilter<float> filters[2]; // left, right, all-pass
};

struct TPT_BANK
{
    int count = 4;
    SHIFTER_PARAMS* params = nullptr;
    TPT_STAGE stages[32];
    float freq = 50.0f; // the value last used
};

class IIR_SHIFTER
{
  public:
    static constexpr int maxStages = 32;

    // The engine's sample rate, which a re-preparation on the audio thread may change while a
    // settings change on another thread reads it.
    explicit IIR_SHIFTER(const std::atomic<double>* sampleRate);

    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]
    void allocateBuffers(const juce::dsp::ProcessSpec& spec);

    void run(juce::dsp::AudioBlock<float> block, float amount, bool mono); // [audio]
    void process(juce::dsp::AudioBlock<float> block, float amount);        // [audio]
    void processStereo(juce::dsp::AudioBlock<float> left, juce::dsp::AudioBlock<float> right,
                       float amount); // [audio]

    // The menu's "Stack": a new count starts the fade; the count changes at its silent middle.
    // [any]
    void setPoles(int newPoles);
    // Whether block processing runs the shifter, given whether the phase curve is on. [any]
    bool shouldRun(bool phaseCurveOn) const
    {
        return isOn.load(std::memory_order_relaxed) &&
               (phaseCurveOn || evenIfSpectralOff.load(std::memory_order_relaxed));
    }

    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& node);                         // [any]

    // Stage updates and filtering, in block order; public for block processing and tests. [audio]
    void updateSmoothing(int numSamples);
    void updateIirStages();
    void updateTptStages();
    void setAllPassCoefficients(IIR_STAGE& stage, double rate, float f, float r);
    void processIir(juce::dsp::AudioBlock<float>* left, juce::dsp::AudioBlock<float>* right);
    void processTpt(juce::dsp::AudioBlock<float>* left, juce::dsp::AudioBlock<float>* right);

    const juce::StringArray tapTypeNames{"TPT", "IIR"};
    std::atomic<int> tapType{tap_type::tpt}; // "TAP_TYPE"
    const std::atomic<double>* sampleRate;
    std::atomic<bool> isOn{false};              // "IS_ON"
    std::atomic<bool> evenIfSpectralOff{false}; // "EVEN_IF_SPECTRAL_OFF"
    std::atomic<int> poles{4};                  // "POLES", 1..32
    std::atomic<bool> fading{false};
    std::atomic<bool> useDryWet{true}; // "USE_IIR_DW"
    SHIFTER_PARAMS params;
    IIR_BANK iirBank;
    TPT_BANK tptBank;
    juce::dsp::DryWetMixer<float> dryWet[2];

    // Fade around a stage-count change: samples processed since the fade began, saturating past
    // its end so it never wraps back into the fade. fadeLength is fixed at the first run.
    int64_t fadeCounter = 0;
    int64_t fadeLength = 0;

  private:
    void processBlocks(juce::dsp::AudioBlock<float>* left, juce::dsp::AudioBlock<float>* right,
                       float amount);
    double rate() const;
    float maxCutoff() const;
};
