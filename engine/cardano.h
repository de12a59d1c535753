#pragma once
// Cardano's method for the parameter t of a cubic Bezier segment at which x(t) equals a given x:
// the one core that the curve's evaluation and the editor's root search share. Each caller keeps
// its own nudge of a vanishing cubic term, its own cube root (exact or approximate) and its own
// choice among the roots, so only the algebra lives here.

#include "basics/numeric.h"
#include <juce_core/juce_core.h>
#include <cmath>

// x(t) - x = a3 (t^3 + M t^2 + L t + K), where d0, d1, d2 are the first three control points' x
// less x and a3 the cubic coefficient of x(t). With t = u - M/3 this becomes u^3 + p u + q = 0,
// whose discriminant `delta` tells the cases apart: above 0 one real root, below 0 three, 0 a
// repeated one.
struct CARDANO_CUBIC
{
    // The third as the curve code has always written it; the roots are pinned to this value.
    static constexpr double third = 0.33333333333333;

    CARDANO_CUBIC(double d0, double d1, double d2, double a3)
    {
        const double L = (3.0 * d1 - 3.0 * d0) / a3;
        M = (3.0 * d2 + (3.0 * d0 - 6.0 * d1)) / a3;
        const double K = d0 / a3;
        p = (3.0 * L - M * M) * third;
        q = (2.0 * M * M * M - 9.0 * M * L + 27.0 * K) / 27.0;
        h = q / 2.0;
        const double p3 = p / 3.0;
        delta = p3 * p3 * p3 + h * h;
    }

    // delta > 0: the real root, taking cube roots with cubeRoot.
    template <typename CubeRoot> double realRoot(CubeRoot cubeRoot) const
    {
        const double s = std::sqrt(delta);
        return cubeRoot(s - h) - cubeRoot(s + h) - M * third;
    }

    // delta < 0, the trigonometric form: root k (0, 1 or 2) is
    // 2 cbrt(r) cos((phi + 2 pi k) / 3) - M/3, with r = trigRadius() and phi = trigAngle(r);
    // the caller passes the cube-root term m = 2 cbrt(r).
    double trigRadius() const
    {
        const double pt = -p * third;
        return std::sqrt(pt * pt * pt);
    }
    double trigAngle(double radius) const
    {
        return std::acos(clampSafe(-q / (2.0 * radius), -1.0, 1.0));
    }
    double trigRoot(double m, double angle, int k) const
    {
        const double twoPi = 2.0 * juce::MathConstants<double>::pi;
        return m * std::cos((angle + twoPi * k) * third) - M * third;
    }

    // delta == 0: with u the real cube root of -h, the roots 2u - M/3 and -u - M/3.
    double repeatedRootA(double u) const { return 2.0 * u - M * third; }
    double repeatedRootB(double u) const { return -u - M * third; }

    double M = 0.0;
    double p = 0.0, q = 0.0;
    double h = 0.0; // q / 2
    double delta = 0.0;
};
