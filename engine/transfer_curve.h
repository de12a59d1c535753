#pragma once
// Helpers for the drawn transfer curves of the dynamics and the shaper.

#include "engine/curve.h"
#include <cmath>

// What a block of the dynamics or the shaper evaluates: a drawn curve's published copy, held for
// the block (its first point is at (0, 0): refresh and load pin it there before any copy is
// published), or a stand-in curve of tests and benchmarks, which is its own evaluation. [audio]
inline CV_SHAPE_READ readTransferShape(const CV_CURVE& curve)
{
    return CV_SHAPE_READ(curve);
}

template <typename Curve> struct STAND_IN_SHAPE_READ
{
    const Curve& curve;
    const Curve& operator*() const { return curve; }
};

template <typename Curve> STAND_IN_SHAPE_READ<Curve> readTransferShape(const Curve& curve)
{
    return {curve};
}

// What the dynamics' make-up and the shaper's compensation divide by: the curve's peak, however
// small, or 1 (no make-up) when the peak is zero or not finite, as for a curve that is 0
// everywhere. A subnormal peak counts as zero: the audio thread flushes denormals, so dividing
// by it would be dividing by zero. [any]
inline float peakDivisor(float peak)
{
    return std::isnormal(peak) ? peak : 1.0f;
}
