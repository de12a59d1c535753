#pragma once
// The spectral engine: the two main channels cut into overlapping windowed frames, processed
// per frequency bin, and put back together by overlap-add. Output = input delayed by exactly
// one FFT size N.
//
// Entry point for block processing: processSamples(left, right, n) [audio], after setting
// `process` and `analyseSc` for the block. It runs in place; hops fall wherever the hop
// counter says, across block boundaries.
//
// Settings changes (FFT size, hop, window) are requested with requestSettings [message]. The
// engine applies a request itself once it is 200 ms old (a burst of menu changes reconfigures
// once), with or without an editor: a builder thread owned by the engine makes the FFT engines
// and rings for the new size and swaps them in between two blocks; the audio thread never
// allocates, never waits, and only skips a block (silence) if it starts exactly while the
// pointer swap runs. `pending` stays set until the new framing and the curve tables that depend
// on N are in place.

#include "basics/constants.h"
#include "engine/parallel_pair.h"
#include "engine/real_fft.h"
#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DATA_MANAGER;
class CV_CURVE;
struct CURVE_TABLE_SET;

// Band-split state of one band. `gain` is read by the editor's band display.
struct STFT_BAND
{
    std::atomic<float> gain{1.0f};
    int centreBin = 20;
    int lowBin = 15;
    int highBin = 25;
};

// Everything whose size depends on N: built off the audio thread, swapped in whole.
//
// The rings are longer than N by a hop or by the longest host block, whichever is more, so that
// the input of the hops that follow can be taken in before a hop is processed and a hop's output
// read after the hops that follow are processed (several hops of a block run at once, see
// STFT_ENGINE::processSamples).
struct STFT_FRAMING
{
    // [message] or builder thread only: allocates.
    static std::unique_ptr<STFT_FRAMING> build(int fftSize, int overlap, int windowType,
                                               int previousHop);
    // Fills `window` and `windowGain` for a window type (0 RECT, 1 TRI, 2 HANN, 3 HAMMING,
    // 4 BLACKMAN); an unknown type leaves a zero window and gain 0, so the output is silent.
    void setWindow(int type);

    int fftSize = 4096;
    int numBins = 2049;
    int overlap = 16;
    int hopSize = 256;
    int windowType = 2;
    float windowGain = 0.0f;
    int ringLength = 4096 + kestrun_limits::maxHostBlock; // fftSize + max(hopSize, longest block)
    // Per hop parity and channel: the FFT and its buffers.
    std::unique_ptr<REAL_FFT> fft[2][2];
    std::vector<float> window;
    // windowGain x window: the synthesis weights of overlap-add for frames that were not
    // transformed; the same divided by N (exactly: N is a power of two) for frames that come
    // back from the unscaled inverse transform.
    std::vector<float> synthesisWindow;
    std::vector<float> synthesisWindowScaled;
    // The octave's amplitude taper per target bin k = 2i, stored at source bin i:
    // (1 - (k - 0.1 numBins) / (0.9 numBins))^3, the inner value rounded to single precision.
    std::vector<double> octaveTaper;
    std::vector<float> inFifo[2]; // per channel
    // Per hop parity and channel: the even hops add their frames into one ring, the odd hops
    // into the other, so hops of different parity can be added at once; the output is the sum.
    std::vector<float> outFifo[2][2];
    // Per hop parity: channel 1's ring equals channel 0's from the parity's last hop on (empty
    // rings, or a mono hop since the parity's last stereo one). A mono hop copies the other
    // parity's channel 0 into its channel 1 only where this does not hold.
    bool channelsMatch[2] = {true, true};
    int inPos = 0;      // where the next input sample goes
    int outReadPos = 0; // the cell of the next output sample
    int hopCounter = 0;
};

class STFT_ENGINE
{
  public:
    static constexpr int maxFftSize = kestrun_limits::maxFftSize;
    static constexpr int maxBins = kestrun_limits::maxBins;
    static constexpr int debounceMs = 200;

    explicit STFT_ENGINE(DATA_MANAGER& owner); // [message]
    ~STFT_ENGINE();                            // [message]

    STFT_ENGINE(const STFT_ENGINE&) = delete;
    STFT_ENGINE& operator=(const STFT_ENGINE&) = delete;

    // The framing in force (what the output delay and the reported latency follow). [any]
    int getFftSize() const { return fftSize.load(std::memory_order_relaxed); }
    int getHopSize() const { return hopSize.load(std::memory_order_relaxed); }
    int getOverlap() const { return overlap.load(std::memory_order_relaxed); }
    int getWindowType() const { return windowType.load(std::memory_order_relaxed); }
    int getNumBins() const { return numBins.load(std::memory_order_relaxed); }
    // A request waits to be applied; the per-bin pass is held off meanwhile. [any]
    bool isPending() const { return pending.load(std::memory_order_acquire); }

    // Records a change, applied once it is 200 ms old; a newer request replaces a pending one
    // and restarts the wait. Sizes are clamped into 512..16384 (powers of two), the overlap
    // into 2..N/32 (hops from N/2 down to 32 samples) and the window into 0..4, so
    // nothing from stored state can break the fixed per-bin arrays. [message]
    void requestSettings(int fftSize, int overlap, int windowType);
    // As requestSettings, but only when the values differ from what the engine is heading
    // for: the pending request when there is one, else the framing in force. A state load
    // calls this, so loading A, B, A in quick succession ends on A. Returns true on a request.
    bool requestSettingsIfDifferent(int fftSize, int overlap, int windowType); // [message]
    // Applies a pending request now, without waiting for the debounce. [message]
    void applyPendingSettingsNow();
    // Builds and installs a framing at once (request + apply). Never on the audio thread.
    void configure(int fftSize, int overlap, int windowType); // [message]
    // The settings a request carries, or the framing in force when none is pending. [any]
    void getTargetSettings(int& fftSize, int& overlap, int& windowType) const;

    // The per-sample exchange of block processing, in place on the two main channels. [audio]
    void processSamples(float* left, float* right, int numSamples);

    // Zeroes the octaver's phase-vocoder state. The menu calls it from the message thread,
    // so it only raises a flag; the next hop clears the arrays on the audio side. [any]
    void clearSpectra() { raise(spectraClearRequest); }

    PARALLEL_PAIR& channelPair() { return pair; }

    // Stops the builder thread; the owner calls it first in its destructor, because an
    // application rebuilds the owner's curve tables. Idempotent. [message]
    void shutdown();

    // --- Per-block switches, set by block processing before processSamples ---
    std::atomic<bool> process{true};
    std::atomic<bool> analyseSc{false};

    // --- Analysis results (audio side: the hop's tasks write them, the hop driver reads) ---
    STFT_BAND bands[3];
    float mag[2][maxBins];
    float outMag[2][maxBins];
    float rawSpectrum[2][2 * maxBins]; // interleaved re, im
    // Phase-vocoder state of the octaver per channel and source bin (sumPhase: the synthesis
    // phase of the source bin's target, the bin an octave up).
    double lastPhase[2][maxBins];
    double sumPhase[2][maxBins];
    double anaMagn[2][maxBins];
    double anaFreq[2][maxBins];

    // --- What the editor's displays read, value by value, without locks: copies of outMag and
    // rawSpectrum, renewed about every 10 ms of audio, a slice of the bins with each hop (a
    // display frame may mix hops, which it tolerates), only while an editor is attached
    // (`SPECTROGRAM::viewerAttached`). ---
    static constexpr double publishSeconds = 0.01;
    std::atomic<float> shownMag[2][maxBins];
    std::atomic<float> shownSpectrum[2][2 * maxBins];

    DATA_MANAGER& owner;
    CV_CURVE* curves = nullptr;

  private:
    uint32_t publishSlice = 0;

    // Values of one hop that its tasks read; written only by the hop driver. Hops of both
    // parities may be in flight at once: each parity has its own record and its own per-bin
    // tables, and a block's hops run at once from copies of those records (blockHops), made
    // only when the tables stay the same over the block.
    struct HOP
    {
        int slot = 0; // hop parity
        bool process = false;
        bool mono = false; // only channel 0, its overlap-add written into channel 1's ring too
        bool copyOtherParity = false; // a mono hop after a stereo hop of the other parity
        bool octaver = false;
        bool rotate[2] = {false, false};
        bool bandSplit = false;
        bool crossShape = false;
        bool monoRefChan = false;
        // The correlation cross-mix into channel `mixTarget` from the other channel.
        bool crossMix = false;
        int mixTarget = 1;
        bool isMixSource(int channel) const { return crossMix && channel != mixTarget; }
        bool isMixTarget(int channel) const { return crossMix && channel == mixTarget; }
        // The bins whose mag, outMag and rawSpectrum this hop writes, and those it publishes.
        int rowsFrom = 0, rowsTo = 0;
        int publishFrom = 0, publishTo = 0;
        float phaseAmount = 0.0f;
        float freqAmount = 0.0f;
        float corrAmount = 0.0f;
        float depth = 1.0f;
        float broadband[2] = {0.0f, 0.0f}; // radians
        float octaveGain = 0.0f;
        float baseGain = 1.0f;
        double binHz = 0.0;
        double phaseIncrement = 0.0;
        int frameStart = 0; // inFifo index of the frame's oldest sample
        int olaStart = 0;   // outFifo index of the cell after the hop's sample
    };
    // The rotor e^{i theta_k} of one channel and the inputs it was made from.
    struct ROTOR
    {
        float re[maxBins];
        float im[maxBins];
        float angle[maxBins];
        bool valid = false;
        uint32_t tableVersion = 0;
        float amount = 0.0f, depth = 0.0f, broadband = 0.0f;
        int numBins = 0;
        uint32_t stamp = 0; // counts rebuilds
    };
    // What a gain table was built from.
    struct GAIN_KEY
    {
        float freqAmount = 0.0f;
        float gain[3] = {};
        int lowBin[3] = {}, highBin[3] = {};
        int numBins = 0;
        uint32_t magVersion = 0;
        bool bandSplit = false, crossShape = false;
        bool operator==(const GAIN_KEY& o) const
        {
            for (int i = 0; i < 3; ++i)
                if (gain[i] != o.gain[i] || lowBin[i] != o.lowBin[i] || highBin[i] != o.highBin[i])
                    return false;
            return freqAmount == o.freqAmount && numBins == o.numBins &&
                   magVersion == o.magVersion && bandSplit == o.bandSplit &&
                   crossShape == o.crossShape;
        }
    };
    // Per hop parity: the tables its tasks read.
    struct SLOT_TABLES
    {
        float gain[maxBins]; // band split and magnitude table, faded by the Freq amount
        GAIN_KEY gainKey;
        bool gainValid = false;
        uint32_t gainStamp = 0; // counts rebuilds
        // Per channel: gain x rotor, interleaved re, im (read in step with the bins), and the
        // gain and rotor stamps it was made from.
        float complexGain[2][2 * maxBins];
        uint32_t complexGainStamp[2] = {~0u, ~0u};
        uint32_t complexRotorStamp[2] = {~0u, ~0u};
        float phase[maxBins];
        uint32_t phaseVersion = 0;
        float corr[maxBins];
        uint32_t corrVersion = 0;
        ROTOR rotor[2];
    };
    enum class TASK
    {
        pair,        // task i runs hop pairSlot[i], all its channels and overlap-adds
        block,       // task i runs the block's hops of parity blockParity ^ i, in hop order
        channel,     // task i runs channel i ^ channelSwap of hop splitSlot
        channelBlock // task i runs channel i ^ channelSwap of all the block's hops, in hop order
    };
    // How the hops of a block may all run at once, if at all (see processBlockAtOnce).
    enum class BLOCK_MODE
    {
        none,     // hop by hop
        parities, // the even hops on one thread, the odd ones on the other
        channels  // the octaver's: each channel's hops on one thread
    };

    void hopAt(int sample, int numSamples, int& deferredFrom); // [audio]
    // All the hops of a block at once when nothing they read changes from hop to hop; false:
    // the block is left to the hop-by-hop path. [audio]
    bool processBlockAtOnce(float* left, float* right, int numSamples);
    BLOCK_MODE blockAtOnceMode(int numSamples) const;
    void runBlockHops(int parity);
    void runChannelBlock(int task);
    // One channel of an octaver hop of a block run channel by channel (the block's hop `index`).
    void processOctaverChannel(const HOP& h, int channel, int index);
    void blendOctave(const HOP& h, int channel);
    void invertBlended(const HOP& h, int channel);
    void writeInputs(const float* left, const float* right, int from, int to);
    void prepareHop(int slot, int sampleIndex);
    // The bins whose rows and display copies the next hop writes.
    void sliceRows(HOP& h);
    // The rows an octaver hop reads: every bin up to its highest source bin.
    void coverOctaveRows(HOP& h) const;
    void gatherHopSettings(HOP& h, int sampleIndex);
    // The modulation amounts and band gains at the hop's sample, with their histories.
    void updateHopAmounts(int sampleIndex);
    // The switches and the amounts in force.
    void readSwitches(HOP& h);
    // The slot's copies of the tables the hop reads, and its gain table.
    void fillSlotTables(HOP& h);
    void takeTables();
    void updateBandGains(int sampleIndex, int hopSamples);
    void buildGainTable(HOP& h);
    void runPair(int firstSlot, int secondSlot, bool moreSoon);
    void runSingle(int slot, bool moreSoon);
    void finishHop(const HOP& h);
    void readOutputs(float* left, float* right, int from, int to);
    static void taskEntry(void* context, int task);
    void processWholeHop(const HOP& h, bool addFrames, bool hold = false);
    void processSplitChannel(const HOP& h, int channel);
    void analyseChannel(const HOP& h, int channel, const float* mixSource, bool onTwoThreads);
    void processSpectrum(const HOP& h, int channel, const float* mixSource);
    void crossMixInto(const HOP& h, const float* source);
    // The octaver's phase vocoder for the channel: analysis of its bins, the octave in the
    // spare spectrum; for all its source bins, or for one of `parts` equal runs of them.
    void synthesiseOctave(const HOP& h, int channel, int part = 0, int parts = 1);
    // The same for a hop whose channels run at once, shared between the two tasks.
    void shareOctave(const HOP& h, int channel);
    // The channel's processed bins become base x baseGain + octave x octaveGain, in place or
    // (intoSpare) in the spare spectrum, leaving the processed bins as they are.
    void addOctave(const HOP& h, int channel, bool intoSpare = false);
    // The cross-mix target's processed bins: the cross-mix from the source's, then the octave.
    void crossMixAndAddOctave(const HOP& h, const float* source);
    void overlapAdd(const HOP& h, int channel);
    void overlapAddBoth(const HOP& h);
    void overlapAddHeld(const HOP& first, const HOP* second);
    const float* synthesisWeights(const HOP& h) const;
    void publishChannel(const HOP& h, int channel);
    void updateRotor(const HOP& h, int channel);
    void updateComplexGain(const HOP& h, int channel);
    // Whether a mono hop must copy the other parity's channel 0 into its channel 1, and what
    // the hop leaves matching. [audio], in hop order
    void noteChannelsMatch(HOP& h);
    bool spectrogramActive() const;
    void clearSpectraNow();

    void builderLoop();
    void installFraming(std::unique_ptr<STFT_FRAMING> next);
    void applyRequest(std::unique_lock<std::mutex>& lock);
    static int64_t nowMs();

    // Framing in force; the audio thread uses it only while holding `guard`.
    std::unique_ptr<STFT_FRAMING> active;
    // 0 idle, 1 audio thread inside processSamples, 2 a new framing being swapped in.
    std::atomic<int> guard{0};

    std::atomic<int> fftSize{4096};
    std::atomic<int> numBins{2049};
    std::atomic<int> overlap{16};
    std::atomic<int> hopSize{256};
    std::atomic<int> windowType{2};
    std::atomic<bool> pending{false};
    BYTE_FLAG spectraClearRequest{0};

    // Request fields, guarded by requestMutex (never touched by the audio thread).
    mutable std::mutex requestMutex;
    std::condition_variable requestChanged;
    bool requestWaiting = false;
    int64_t requestTime = 0; // steady clock, ms
    int pendingFftSize = 4096;
    int pendingOverlap = 16;
    int pendingWindow = 2;
    uint32_t requestSequence = 0;
    bool quitBuilder = false;
    // Serialises whole applications (builder thread against applyPendingSettingsNow).
    std::mutex applyMutex;

    // The hop driver's state for the block in progress.
    float* blockLeft = nullptr;
    float* blockRight = nullptr;
    uint32_t hopIndex = 0;
    HOP hops[2];
    SLOT_TABLES slots[2];
    TASK task = TASK::pair;
    int pairSlot[2] = {0, 1};
    // The hops of a block run at once: as many as the longest block holds at the shortest hop.
    static constexpr int maxBlockHops = kestrun_limits::maxHostBlock / 32 + 1;
    HOP blockHops[maxBlockHops];
    int blockHopCount = 0;
    int blockParity = 0;
    int splitSlot = 0;
    int channelSwap = 0;
    // The phase vocoder of a hop whose channels run at once, per channel in parts either task
    // may take: each task takes its own channel's parts, then any left of the other channel
    // once that channel's bins are ready, then waits for the parts of its own that the other
    // task took. Which thread runs a part does not change its result. Reset before each call.
    static constexpr int octaveParts = 8;
    struct alignas(64) OCTAVE_PARTS
    {
        std::atomic<int> ready{0}; // the channel's bins and rows are in place
        std::atomic<int> next{0};  // the next part to take
        std::atomic<int> done{0};  // parts finished
    };
    OCTAVE_PARTS octaveShare[2];
    // The cross-mix source's processed bins, copied for the target's task when the two
    // channels of one hop run at once without the octaver.
    float crossSource[2 * maxBins];

    // The curve tables: the hop driver pins the published set at each hop and keeps the pin
    // until the next hop's, so no rebuild can write into it meanwhile and a set found pinned
    // again is known to be unchanged. When the published set differs, each table is compared
    // with the last copy taken, and a changed table gets a new version; the slots copy the
    // tables whose version they lack.
    const CURVE_TABLE_SET* pinnedTables = nullptr;
    int seenBins = 0;
    float phaseTableSeen[maxBins];
    float magTableSeen[maxBins];
    float corrTableSeen[maxBins];
    uint32_t phaseVersion = 1, magVersion = 1, corrVersion = 1;

    PARALLEL_PAIR pair;
    std::thread builder;
};
