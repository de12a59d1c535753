#pragma once
// A transfer curve with the reading surface the dynamics and the shaper use (valueAt, peakValue,
// dryWet, dryWetScale, modAmount), defined by a plain function so a test states its shape in one
// line.

#include <algorithm>
#include <atomic>

struct TEST_CURVE
{
    using Shape = double (*)(double);

    explicit TEST_CURVE(Shape s, float peak = 1.0f) : shape(s), peakValue(peak) {}

    // Input and output are clamped to 0..1, as a drawn curve's are.
    double valueAt(double x, bool /*highQuality*/) const
    {
        return std::clamp(shape(std::clamp(x, 0.0, 1.0)), 0.0, 1.0);
    }

    Shape shape;
    float peakValue;
    std::atomic<float> dryWet{1.0f};
    const std::atomic<float>* dryWetScale = nullptr;
    std::atomic<float> modAmount{1.0f};
};

inline double identityShape(double x)
{
    return x;
}
