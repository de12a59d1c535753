#pragma once
// The spectral engine: short-time Fourier frames with overlap-add.

#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <vector>

class DATA_MANAGER;
class CV_CURVE;

class STFT_ENGINE
{
public:
    explicit STFT_ENGINE(DATA_MANAGER& owner) : owner(owner)
    {
        for (auto& f : fifo)
            f.assign(16384, 0.0f);
    }

    int getFftSize() const { return fftSize.load(std::memory_order_relaxed); }
    int getNumBins() const { return getFftSize() / 2 + 1; }
    // The per-sample exchange with the engine's FIFOs on the first two channels, in place:
    // the output runs exactly one FFT size behind the input. [audio]
    void processSamples(float* left, float* right, int numSamples)
    {
        const int size = getFftSize();
        if (size != fifoSize)
        {
            fifoSize = size;
            fifoPos = 0;
            for (auto& f : fifo)
                std::fill(f.begin(), f.end(), 0.0f);
        }
        float* ch[2] = {left, right};
        for (int i = 0; i < numSamples; ++i)
        {
            for (int c = 0; c < 2; ++c)
                std::swap(ch[c][i], fifo[c][(size_t)fifoPos]);
            if (++fifoPos >= fifoSize)
                fifoPos = 0;
        }
    }
    int getOverlap() const { return overlap.load(std::memory_order_relaxed); }
    int getWindowType() const { return windowType.load(std::memory_order_relaxed); }

    // Records a configuration change, applied later outside the audio path. [message]
    void requestSettings(int newFftSize, int newOverlap, int newWindowType)
    {
        pendingFftSize.store(newFftSize, std::memory_order_relaxed);
        pendingOverlap.store(newOverlap, std::memory_order_relaxed);
        windowType.store(newWindowType, std::memory_order_relaxed);
        pending.store(true, std::memory_order_release);
    }

    DATA_MANAGER& owner;
    CV_CURVE* curves = nullptr;
    std::atomic<int> fftSize{4096};
    std::atomic<int> overlap{16};
    std::atomic<int> windowType{2};
    std::atomic<bool> pending{false};
    std::atomic<int> pendingFftSize{4096};
    std::atomic<int> pendingOverlap{16};
    bool process = true;
    bool analyseSc = false;
    int blockSize = 0;

private:
    // Until the spectral engine lands: the FIFO latency alone, as a plain delay.
    std::vector<float> fifo[2];
    int fifoPos = 0;
    int fifoSize = 0;
};
