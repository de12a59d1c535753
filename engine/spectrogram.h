#pragma once
// The spectrogram written per hop and drawn by the curve editor.

#include <atomic>

class DATA_MANAGER;

class SPECTROGRAM
{
public:
    explicit SPECTROGRAM(DATA_MANAGER& owner) : owner(owner) {}

    DATA_MANAGER& owner;
    std::atomic<bool> showSpectro{false};
    float spectroGain = 1.0f;
};
