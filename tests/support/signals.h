#pragma once
// Test signals the suites share: sine, impulse and seeded noise, all deterministic.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace signals
{

// amplitude · sin(2π · hz · (firstSample + i) / sampleRate + phase) for i in 0..length-1, worked
// out in double and rounded once. firstSample continues a signal block after block; a rate of 1
// gives the frequency in cycles per sample.
inline std::vector<float> sine(int length, double hz, double sampleRate, float amplitude = 0.5f,
                               double phase = 0.0, std::int64_t firstSample = 0)
{
    std::vector<float> x((size_t)length);
    for (int i = 0; i < length; ++i)
        x[(size_t)i] =
            amplitude *
            (float)std::sin(2.0 * M_PI * hz * (double)(firstSample + i) / sampleRate + phase);
    return x;
}

// Silence with one sample of `height` at `at`.
inline std::vector<float> impulse(int length, int at = 0, float height = 1.0f)
{
    std::vector<float> x((size_t)length, 0.0f);
    x[(size_t)at] = height;
    return x;
}

// White noise, uniform in [-amplitude, amplitude), the same for the same seed on every run.
class NoiseSource
{
  public:
    explicit NoiseSource(std::uint32_t seed, float amplitude = 1.0f)
        : generator(seed), distribution(-amplitude, amplitude)
    {
    }

    float next() { return distribution(generator); }

  private:
    std::mt19937 generator;
    std::uniform_real_distribution<float> distribution;
};

inline std::vector<float> noise(int length, std::uint32_t seed, float amplitude = 1.0f)
{
    NoiseSource source(seed, amplitude);
    std::vector<float> x((size_t)length);
    for (auto& sample : x)
        sample = source.next();
    return x;
}

} // namespace signals
