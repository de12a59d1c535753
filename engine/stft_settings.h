#pragma once
// Spectral settings: FFT size, hop and window choices, the mono switch, the magnitude curve's
// range and cutoff, the spectrum display's range and the band split. Stored as the "fft" node.

#include "basics/roles.h"
#include <juce_data_structures/juce_data_structures.h>
#include <array>
#include <atomic>
#include <functional>

class STFT_ENGINE;

// Where the curve editor drew an edge's label, for hit tests.
struct BAND_LABEL_BOUNDS
{
    int x = 0, y = 0, width = 65, height = 20;
};

struct BAND_EDGE
{
    BAND_EDGE() = default;
    BAND_EDGE(int on, float hz) : enabled(on), freq(hz) {}
    BAND_EDGE(const BAND_EDGE& o) { *this = o; }
    BAND_EDGE& operator=(const BAND_EDGE& o)
    {
        enabled = o.enabled;
        freq.store(o.freq.load(std::memory_order_relaxed), std::memory_order_relaxed);
        labelBounds = o.labelBounds;
        return *this;
    }

    int enabled = 1;
    std::atomic<float> freq{200.0f};
    BAND_LABEL_BOUNDS labelBounds;
};

class BAND_SPLIT
{
  public:
    static constexpr int numEdges = 3;
    static constexpr float minEdgeHz = 10.0f, maxEdgeHz = 48000.0f;

    void save(juce::ValueTree bandsNode, juce::UndoManager* undo) const; // [message]
    void load(const juce::ValueTree& bandsNode);                         // [any]
    // The "Hz" of one band child into edge i.
    void loadBands(const juce::ValueTree& bandNode, int i);
    // Keeps the edges in ascending frequency, as the options menu does after an edit. [message]
    void sortEdges();

    int numBands = 3;
    std::atomic<float> crossSlope{0.25f};
    // Edge 0 between Sub and Mid ("Bass-Mids"), edge 1 between Mid and Hi ("Mids-Hi"), edge 2
    // at the top.
    std::array<BAND_EDGE, numEdges> edges{BAND_EDGE{1, 200.0f}, BAND_EDGE{1, 2000.0f},
                                          BAND_EDGE{1, 22050.0f}};
};

class STFT_SETTINGS
{
  public:
    static constexpr int numBins = kestrun_limits::maxBins;
    static constexpr int numFftSizes = 6, numHopSizes = 8, numWindows = 5;

    STFT_SETTINGS();

    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    // A program-slot switch (KIND_SLOT) takes only the magnitude range, cutoff and bands; other
    // kinds also take the FFT configuration and ask the engine to reconfigure when it differs.
    void load(const juce::ValueTree& node, int kind); // [any]

    // The FFT size of a size choice (512 << choice), clamped to the table.
    static int fftSizeOfChoice(int choice);
    int getFftSize() const
    {
        return fftSizeOfChoice(fftSizeChoice.load(std::memory_order_relaxed));
    }
    int getHopSize() const;

    // Derived from the two dB ranges; the curve tables call it on every rebuild. [any]
    void updateDerivedGains();

    STFT_ENGINE* stft = nullptr;
    // Installed by the engine data object: rebuilds the display tilt table after a load changed
    // tilt_factor.
    std::function<void()> onTiltChange;
    std::atomic<int> fftSizeChoice{3}; // "FFT_SIZE_CHOICE": 512 .. 16384
    std::atomic<int> winChoice{2};     // "WIN_CHOICE": RECT, TRI, HANN, HAMMING, BLACKMAN
    std::atomic<float> tiltFactor{0.5f};
    // "IS_MONO": the processing-mode switch; a new instance processes in mono.
    std::atomic<bool> isMono{true};
    std::atomic<bool> tiltChanged{true};
    std::atomic<int> hopSizeChoice{3}; // "HOP_SIZE_CHOICE"
    int overlap = 16;
    float minFreq = 11.6f;
    float maxFreq = 22050.0f;
    std::atomic<float> minScreenDb{-80.0f};
    std::atomic<float> maxScreenDb{0.0f};
    std::atomic<float> minScreenGain{0.0001f};
    std::atomic<float> maxScreenGain{1.0f};
    const float pi = 3.14159265358979f;
    std::atomic<float> binWidth{11.0f};
    std::atomic<float> avgMagSpeed{0.5f};
    std::atomic<float> eqMaxDb{18.0f};
    std::atomic<float> eqMaxRoot{2.0f};
    std::atomic<float> cutoffFader{0.0f};
    std::atomic<float> cutoffShift{0.0f};
    BAND_SPLIT bandSplit;
    static constexpr std::array<int, numHopSizes> hopSizes{32, 64, 128, 256, 512, 1024, 2048, 4096};
    std::atomic<float> noteFreq{50.0f};
    juce::String noteText;
    // Position of every bin on the curves' logarithmic frequency axis (minFreq .. maxFreq).
    float xTable[numBins] = {};
};
