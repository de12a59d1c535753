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

    DATA_MANAGER& owner;
    CV_CURVE* curves = nullptr;
    std::atomic<int> fftSize{4096};
};
