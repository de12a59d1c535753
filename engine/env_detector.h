#pragma once
// A display level follower with peak hold, used for the input and output meters of the dynamics
// and the shaper. The audio thread feeds it per sample and publishes one value per channel at
// the end of each block for the curve editor.

#include <atomic>
#include <cstdint>

class ENV_DETECTOR
{
  public:
    ENV_DETECTOR() { setTimes(sampleRate); }

    // Coefficients for a new rate; clears the per-channel state. [audio] or prepare
    void setTimes(double newSampleRate);

    // One rectified sample a >= 0 of channel 0 or 1. [audio]
    void process(int channel, float a)
    {
        auto& e = env[channel];
        e = (float)(((double)e - a) * (a > e ? attackCoef : releaseCoef) + a);
        auto& p = peak[channel];
        if (a >= p)
        {
            p = a;
            holdCount[channel] = 0;
        }
        else if (++holdCount[channel] > holdSamples)
        {
            holdCount[channel] = (int)holdSamples + 1; // no overflow on long silences
            p = (float)(((double)p - a) * releaseCoef + a);
        }
    }

    // Makes the block's last values visible to the editor. [audio]
    void publish()
    {
        for (int c = 0; c < 2; ++c)
        {
            shownEnv[c].store(env[c], std::memory_order_relaxed);
            shownPeak[c].store(peak[c], std::memory_order_relaxed);
        }
    }

    float getEnv(int channel) const
    {
        return shownEnv[channel].load(std::memory_order_relaxed);
    } // [any]
    float getPeak(int channel) const
    {
        return shownPeak[channel].load(std::memory_order_relaxed);
    } // [any]

    double sampleRate = 44100.0;
    double attackMs = 0.5;
    double releaseMs = 5000.0;
    double holdMs = 600.0;
    int64_t holdSamples = 26460;
    double attackCoef = 0.0;
    double releaseCoef = 0.0;
    float env[2] = {};
    float peak[2] = {};
    int holdCount[2] = {};

  private:
    std::atomic<float> shownEnv[2] = {};
    std::atomic<float> shownPeak[2] = {};
};
