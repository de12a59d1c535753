#pragma once
// Helpers for the drawn transfer curves of the dynamics (curve 3) and the shaper (curve 4).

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
