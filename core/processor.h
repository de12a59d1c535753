#pragma once
// The plug-in processor: buses, host parameters, latency, state blob, and the block entry.

#include "core/data_manager.h"
#include "core/parameters.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <mutex>

class KestrunAudioProcessor : public juce::AudioProcessor, private juce::Timer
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
    // Tells the host of a new latency: at once on the message thread; from any other thread
    // within serviceIntervalMs, from the message thread, because JUCE's notification posts a
    // message and posting one allocates. [any]
    void reportLatency(int latency);

    // Ends every editor gesture still open (a drag the closing editor cut off). [message]
    void endEditorGestures();

    // Host play state, Auto Bypass and the clocks, once per chunk; chunkOffset is the chunk's
    // first sample within the host block, whose start the play head describes. [audio]
    void updateTransport(int chunkOffset = 0);

    // The per-block arrays hold this many samples; longer host blocks are split.
    static constexpr int maxChunk = kestrun_limits::maxHostBlock;
    // How soon the host hears of a latency change or a load that ran off the message thread.
    static constexpr int serviceIntervalMs = 10;

    // Values sampled once at the top of a block and used by every step.
    struct BlockState
    {
        bool mono = true;
        int channels = 1;
        int n = 0;
        bool lfoAny = false, volActive = false, dynaOn = false, shaperOn = false;
        bool midiTrig = false, audioTrig = false, switcherMidi = false;
        bool phaseOn = false, corrOn = false, spectralOn = false, bypass = false;
        int shownLfo = 0;
        bool shownLfoAudio = false, visualizeTrigger = false;
        int modDelay = 0;
        int totalLatency = 0;
        bool latencyRemoved = false;
        bool analyseSc = false;
        bool sidechain = false;
        bool envFilled = false;
        // The host plays: read once, after the MIDI program switch.
        bool playing = false;
    };

    // Background work an editor starts that must not outlive the processor (the about panel's
    // update check). Cancelling returns at once and drops the result; destroying joins.
    class BACKGROUND_TASK
    {
      public:
        virtual ~BACKGROUND_TASK() = default;
        virtual void cancel() = 0;
        virtual bool isDone() const = 0;
    };

    DATA_MANAGER data;
    // One update check at a time, kept here so that closing the editor never waits for it.
    std::unique_ptr<BACKGROUND_TASK> updateCheck;
    // isStandaloneApplication(), taken at construction; isPlugin is its opposite.
    const bool isStandalone;
    const bool isPlugin;
    float volModGain = 0.0f;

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
    // The host's input buses as the block buffer holds them.
    struct InputLayout
    {
        int main = 0;           // channels of the main input (0 when disabled)
        int sidechain = 0;      // channels of the side-chain (0 when disabled or absent)
        int sidechainFirst = 0; // its first channel in the block buffer
    };
    InputLayout readInputLayout(int bufferChannels) const; // [audio]
    // Points channels at the chunk's main pair and, when a side-chain is present (the return
    // value), its pair, copying into scratch whatever the host buffer does not hold in that
    // shape. [audio]
    bool routeChunk(juce::AudioBuffer<float>& buffer, const InputLayout& in, int start, int n,
                    float* channels[4]);
    // One chunk of at most maxChunk samples: channels 0-1 the main pair, 2-3 the side-chain when
    // present; midiOffset is the chunk's first sample within the host block. [audio]
    void processChunk(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                      int midiOffset, bool sidechain);
    // Steps of the chunk, in order (block_processing.cpp, then signal_chain.cpp). [audio]
    void prepareBlock(juce::AudioBuffer<float>& buffer, BlockState& s);
    void runInputStage(juce::AudioBuffer<float>& buffer, const BlockState& s);
    void runIirShifter(juce::AudioBuffer<float>& buffer, const BlockState& s);
    void runEnvelopeFollower(const juce::AudioBuffer<float>& buffer, BlockState& s);
    void runTransientDetector(const juce::AudioBuffer<float>& buffer, const BlockState& s);
    void captureMidi(const juce::MidiBuffer& midi, int midiOffset, const BlockState& s);
    // The LFO and scope clocks' phases at the block start.
    void setClockPhases(const BlockState& s);
    void runPreProcessing(juce::AudioBuffer<float>& buffer, BlockState& s);
    void runMidiProgramSwitch(const BlockState& s);
    void runRecorder(const BlockState& s);
    void runSpectral(juce::AudioBuffer<float>& buffer, const BlockState& s);
    void runDynamicsAndShaper(juce::AudioBuffer<float>& buffer, const BlockState& s);
    void runVolModulation(juce::AudioBuffer<float>& buffer, const BlockState& s);
    // The output gain and limiter (unless bypassed), then mono copied to the right channel.
    void runMasterStage(juce::AudioBuffer<float>& buffer, const BlockState& s);
    // The side-chain delayed by the total latency (the trigger filter's output in its place
    // while that is shown), then the block into the scope history (engine/scope_feed.h).
    void runScopeFeed(juce::AudioBuffer<float>& buffer, const BlockState& s);
    // Zeroes the trigger-envelope and dynamics-level channels of the scope history. [audio]
    void clearTriggerTraces();
    void runListenTaps(juce::AudioBuffer<float>& buffer, const BlockState& s);
    // The clocks' sample counters while playing, no non-finite sample out, the sample count.
    void endBlock(juce::AudioBuffer<float>& buffer, const BlockState& s);

    juce::Random noise;
    float volGains[maxChunk] = {};
    // Drive and Shaper sums per sample, and what the shaper reports back for their histories.
    float driveMod[maxChunk] = {};
    float shaperMod[maxChunk] = {};
    float driveHistory[maxChunk] = {};
    float shaperHistory[maxChunk] = {};
    // Stand-in channels for what a host buffer lacks: the right channel of a one-channel
    // buffer (1) and a side-chain pair not held as channels 2-3 (2, 3).
    juce::AudioBuffer<float> scratch{4, maxChunk};
    // Samples processed so far and the sample of the last MIDI slot switch (debounce).
    int64_t processedSamples = 0;
    int hostBlockSamples = 0;
    int64_t lastMidiSwitchSample = -(int64_t{1} << 40);

    // The latency waiting for the message thread, -1 for none.
    std::atomic<int> pendingLatency{-1};
    // The latency last given to the framework, -1 before the first.
    std::atomic<int> reportedLatency{-1};
    // Gives the framework (and through it the host) a latency that differs from the last one.
    // [message], the constructor or prepareToPlay (never while a block runs)
    void setReportedLatency(int latency);
    // The message thread's timer and prepareToPlay (on the host's thread) may both report.
    std::mutex latencyReportMutex;

    static BusesProperties makeBuses();
    // The 25 host parameters, in their host order. [message]
    void createParameters();
    void createCurveParameters();
    // Adds one host parameter whose changes run `callback` with the new real value. [message]
    void addBoolParameter(zubprmBool*& member, const char* id, std::function<void(float)> callback);
    void addFloatParameter(zubprmFloat*& member, const char* id, float lo, float hi, float def,
                           std::function<void(float)> callback);
    // The parameters start at their defaults while the engine starts from its own program
    // (mono on, the first LFO curve on), and every load (host restore, preset, slot, MIDI switch,
    // undo, redo, Init) writes the engine without them. JUCE's VST3 wrapper drops a host change
    // equal to a parameter's current value, so a stale parameter silently eats automation.
    // After construction and after every load the parameters take the engine's values:
    // quietly (no callback, no host notice) here. [any]
    void syncParametersFromEngine();
    // The same, then each parameter whose value the host has not heard tells its listeners, and
    // through them the host. [message]
    void publishParametersToHost();
    // Serves what the audio thread and other threads leave for the message thread: a latency
    // change, and the loads that ran off it (the MIDI switch, a host restore on the host's own
    // thread), with or without an editor. Started in the constructor: prepareToPlay may run on
    // the audio thread. [message]
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KestrunAudioProcessor)
};
