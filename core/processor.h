#pragma once
// The plug-in processor: buses, host parameters, latency, state blob, and the block entry.

#include "core/data_manager.h"
#include "core/parameters.h"
#include <juce_audio_processors/juce_audio_processors.h>

class KestrunAudioProcessor : public juce::AudioProcessor
{
public:
    KestrunAudioProcessor();
    ~KestrunAudioProcessor() override;

    const juce::String getName() const override { return "Kestrun"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // [audio]
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // Validators reject an empty program name.
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override { return globalBypassParam; }

    // Latency as the host must see it now: look-ahead, plus the FFT size unless removed.
    int computeLatency() const; // [any]
    void applyLatency();        // [any]

    DATA_MANAGER data;
    const bool isStandalone;
    const bool isPlugin;
    float volModGain = 0.0f;
    uint32_t iirFadeCounter = 0;

    zubprmBool* globalBypassParam = nullptr;
    zubprmFloat* globalDwParam = nullptr;
    zubprmBool* inputMuteParam = nullptr;
    zubprmFloat* inputVolParam = nullptr;
    zubprmBool* outputMuteParam = nullptr;
    zubprmFloat* outputVolParam = nullptr;
    zubprmFloat* cvPhaseDwParam = nullptr;
    zubprmBool* cvPhaseOnParam = nullptr;
    zubprmFloat* cvFreqDwParam = nullptr;
    zubprmBool* cvFreqOnParam = nullptr;
    zubprmFloat* cvCorrDwParam = nullptr;
    zubprmBool* cvCorrOnParam = nullptr;
    zubprmFloat* cvDynaDwParam = nullptr;
    zubprmBool* cvDynaOnParam = nullptr;
    zubprmFloat* cvShaperDwParam = nullptr;
    zubprmBool* cvShaperOnParam = nullptr;
    zubprmFloat* cvLfo1DwParam = nullptr;
    zubprmBool* cvLfo1OnParam = nullptr;
    zubprmFloat* cvLfo2DwParam = nullptr;
    zubprmBool* cvLfo2OnParam = nullptr;
    zubprmBool* recorderOnParam = nullptr;
    zubprmBool* envFollowerOnParam = nullptr;
    zubprmBool* monoParam = nullptr;
    zubprmBool* switcherMidiParam = nullptr;
    zubprmFloat* cutoffParam = nullptr;

private:
    static BusesProperties makeBuses();
    void createParameters();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KestrunAudioProcessor)
};
