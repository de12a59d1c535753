// The per-bin maths of the curve tables: bin positions on the curves' frequency axis, and each
// table read off its curve.

#include "engine/curve_tables.h"
#include "engine/curve.h"
#include <cmath>

float eqMaxRootOfDb(float eqMaxDb)
{
    // 20 dB is a gain of 10, whose cube root is about 2.154.
    const float eqMaxGain = (float)std::pow(10.0, eqMaxDb / 20.0);
    return (float)std::cbrt((double)eqMaxGain);
}

float curveGainOfValue(float v, float eqMaxRoot)
{
    // Below 0.5, the level rises linearly from 0 to 1, and above it from 1 to eqMaxRoot; cubing
    // gives the gain, so v 0.25 is 0.125 and v 1 is the full EQ gain.
    const float level = v <= 0.5f ? 2.0f * v : (eqMaxRoot - 1.0f) * (v - 0.5f) * 2.0f + 1.0f;
    return level * level * level;
}

void fillBinPositions(float* x, int bins, float binWidth, float minHz, float maxHz)
{
    const float logMin = std::log10(minHz);
    const float range = std::log10(maxHz) - logMin;
    // With binWidth 10, minHz 20 and maxHz 20000, the range is 3 decades, and bin 2 (20 Hz) sits
    // at 0.
    for (int i = 0; i < bins; ++i)
        x[i] = (std::log10((float)i * binWidth) - logMin) / range;
}

void fillPhaseTable(float* out, const CV_CURVE_SHAPE& curve, const float* x, int bins, float pi)
{
    for (int i = 0; i < bins; ++i)
        out[i] = (pi - (-pi)) * (float)curve.valueAt(x[i], false) + (-pi);
}

void fillMagTable(float* out, const CV_CURVE_SHAPE& curve, const float* x, int bins, float shift,
                  float eqMaxRoot)
{
    for (int i = 0; i < bins; ++i)
        out[i] = curveGainOfValue((float)curve.valueAt((float)(shift + x[i]), false), eqMaxRoot);
}

void fillCorrTable(float* out, const CV_CURVE_SHAPE& curve, const float* x, int bins)
{
    for (int i = 0; i < bins; ++i)
        out[i] = (float)curve.valueAt(x[i], false);
}
