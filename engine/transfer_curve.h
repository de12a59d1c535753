#pragma once
// Helpers for the drawn transfer curves of the dynamics and the shaper curves.

#include "engine/curve.h"
#include <cmath>

// Puts the curve's first point at (0, 0), in its points and in the caches valueAt reads, so the
// odd-symmetric transfer passes through the origin. Every change of these curves already pins
// the point before its coefficients and peak are computed (CV_CURVE::refresh and load), so this
// finds it in place and writes nothing; it only reads an untouched curve. [audio]
inline void pinCurveOrigin(CV_CURVE& curve)
{
    if (curve.cachedCount.load(std::memory_order_relaxed) > 0 &&
        (curve.pointX[0] != 0.0f || curve.pointY[0] != 0.0f))
    {
        curve.pointX[0] = 0.0f;
        curve.pointY[0] = 0.0f;
    }
    if (!curve.points.empty() && (curve.points[0].x != 0.0f || curve.points[0].y != 0.0f))
    {
        curve.points[0].x = 0.0f;
        curve.points[0].y = 0.0f;
    }
}

// Stand-in curves without points (tests, benchmarks) have nothing to pin.
template <typename Curve> void pinCurveOrigin(Curve&) {}

// What the dynamics' make-up and the shaper's compensation divide by: the curve's peak, however
// small, or 1 (no make-up) when the peak is zero or not finite, as for a curve that is 0
// everywhere. A subnormal peak counts as zero: the audio thread flushes denormals, so dividing
// by it would be dividing by zero. [any]
inline float peakDivisor(float peak)
{
    return std::isnormal(peak) ? peak : 1.0f;
}
