#pragma once
// The spectral engine: short-time Fourier frames with overlap-add.

#include <juce_dsp/juce_dsp.h>
#include <atomic>

class DATA_MANAGER;
class CV_CURVE;

class STFT_ENGINE
{
public:
    explicit STFT_ENGINE(DATA_MANAGER& owner) : owner(owner) {}

    int getFftSize() const { return fftSize.load(std::memory_order_relaxed); }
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
};
