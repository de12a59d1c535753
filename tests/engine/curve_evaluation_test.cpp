// The curve evaluation against a frozen reference: the evaluation as it stood before the segment
// record and the cursor, kept here verbatim, so a change that moves any value shows. Every shape,
// both modes, many curves (random ones included), dense phases, every boundary and its neighbours.

#include "engine/cardano.h"
#include "engine/curve.h"
#include "support/alloc_counter.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// ---- the reference ------------------------------------------------------------------------------

double refClamp01(double v)
{
    return clampSafe(v, 0.0, 1.0);
}

double refQuadratic(float fx0, float fx1, float fx3, double x, double y0, double y1, double y3)
{
    // When the tangent sits exactly midway (fx1 - fx0 == fx3 - fx1), v below would be exactly 0.
    // The nudge moves fx1 by 1e-6 so the square-root branch is taken instead. For example, 0, 0.5,
    // 1 becomes 0, about 0.500001, 1. Only the by-value copy changes, so the shape's pointX is
    // untouched.
    if (fx1 - fx0 == fx3 - fx1)
        fx1 = (float)(fx1 + 1e-6);
    // x(t) = fx0 + w t + v t^2 is the quadratic Bezier in x. w and v are kept in float so the
    // rounding matches the evaluation this reference froze.
    const float w = 2.0f * (fx1 - fx0);
    const float v = fx3 - 2.0f * fx1 + fx0;
    double t;
    if (v == 0.0f)
        t = (x - fx0) / (double)w;
    else
    {
        const double D = (double)w * (double)w - 4.0 * (double)v * ((double)fx0 - x);
        // This is the root of v t^2 + w t + (fx0 - x) = 0 taken with +sqrt. When D is not
        // positive, the vertex t = -w / 2v is used instead.
        t = D > 0.0 ? (std::sqrt(D) - w) / (2.0 * v) : -(double)w / (2.0 * v);
    }
    // The quadratic Bezier in y, with y1 as its single control value, is evaluated at the solved
    // t.
    return (1.0 - t) * (1.0 - t) * y0 + 2.0 * (1.0 - t) * t * y1 + t * t * y3;
}

double refPeriodic(int type, const float (&prm)[4], double g, double y0, double y3)
{
    // N is the cycle count: prm[2] of 0 gives 1 cycle and prm[2] of 1 gives 8. e is where the
    // fade-out starts: fadeOut is 1 up to g = e and falls to 0 at g = 1. fadeIn rises as g /
    // prm[1].
    const float N = (float)(prm[2] * 7.0 + 1.0);
    const float e = (float)clampSafe((double)prm[3], 0.0, 1.0);
    const double fadeOut = clampSafe(1.0 - (g - e) / (1.0 - e), 0.0, 1.0);
    const double fadeIn = clampSafe(g / clampSafe((double)prm[1], 0.0, 1.0), 0.0, 1.0);
    // amp maps prm[0] from [0, 1] onto [-1, 1], so 0.75 gives 0.5. The float casts throughout are
    // kept so results match bit for bit.
    const float amp = (float)(2.0 * prm[0] - 1.0);
    const float A = (float)fadeOut * ((float)fadeIn * amp);
    double o = 0.0;
    if (type == CV_SINUS)
        o = std::sin(2.0 * juce::MathConstants<double>::pi * g * N) * A;
    else if (type == CV_TRIANGLE)
    {
        // The quarter offset starts the triangle mid-swing. At g = 0, z = 0.25, p = 0.5 and r =
        // 0.5, so the output is 0.
        const double z = N * g + 0.25;
        const float p = (float)(2.0 * (z - std::trunc(z)));
        const float r = p < 1.0f ? p : 2.0f - p;
        o = (float)(2.0f * r - 1.0f) * A;
    }
    else
    {
        // s is the phase in cycles and fr is its fractional part. The saw gives +A at fr = 0 and
        // falls toward -A. The square gives +A for the first half of each cycle.
        const float s = (float)(N * g);
        const float fr = s - std::trunc(s);
        if (type == CV_SAW)
            o = (2.0f * fr - 1.0f) * (-A);
        else
            o = fr < 0.5f ? A : -A;
    }
    // The periodic part rides on the straight line from y0 to y3.
    return o + y3 * g + (1.0 - g) * y0;
}

double refBezierRoot(double x0, double x1, double x2, double a3, double x, bool highQuality)
{
    // Solves x(t) = x for t, with the x-cubic's coefficients shifted by x. The sign of delta picks
    // the root formula.
    const CARDANO_CUBIC cubic(x0 - x, x1 - x, x2 - x, a3);
    auto cbrtOf = [highQuality](double v) { return highQuality ? std::cbrt(v) : fastCubeRoot(v); };
    auto exactCbrt = [](double v) { return std::cbrt(v); };
    auto inUnit = [](double t) { return t >= 0.0 && t <= 1.0; };
    if (cubic.delta > 0.0)
    {
        const double t = cubic.realRoot(cbrtOf);
        // In fast mode, a single real root that lands outside [0, 1] is recomputed with std::cbrt.
        // In high quality it is returned as is.
        return highQuality || inUnit(t) ? t : cubic.realRoot(exactCbrt);
    }
    if (cubic.delta < 0.0)
    {
        const double radius = cubic.trigRadius();
        const double angle = cubic.trigAngle(radius);
        const double m = 2.0 * cbrtOf(radius);
        const double t0 = cubic.trigRoot(m, angle, 0);
        const double t1 = cubic.trigRoot(m, angle, 1);
        const double t2 = cubic.trigRoot(m, angle, 2);
        // With three real roots, the first one inside [0, 1] wins; otherwise t2 is returned
        // whether or not it is inside. The trigonometric branch has no exact-root retry in fast
        // mode.
        return inUnit(t0) ? t0 : (inUnit(t1) ? t1 : t2);
    }
    const double h = cubic.h;
    const double mag = highQuality ? std::cbrt(std::abs(h)) : fastCubeRoot(std::abs(h));
    // u takes the sign of -h, so it is the real cube root of -h, built from the magnitude.
    const double u = -h < 0.0 ? -mag : mag;
    const double tA = cubic.repeatedRootA(u), tB = cubic.repeatedRootB(u);
    return inUnit(tA) ? tA : tB;
}

double refInSegment(const CV_CURVE_SHAPE& s, int c, double x, bool highQuality)
{
    // c indexes the segment's starting main point: c + 1 and c + 2 are its tangents and c + 3 the
    // next main point. g is the position within the segment, 0 at x0 and 1 at x3.
    const double x0 = s.pointX[c], x3 = s.pointX[c + 3];
    const double y0 = s.pointY[c], y1 = s.pointY[c + 1], y3 = s.pointY[c + 3];
    const double g = (x - x0) / (x3 - x0);
    const int segment = c / 3;
    const int type = s.segmentType[segment];
    // At the segment's start, a BEZIER2 segment gives y0 exactly, without the root solve.
    if (g == 0.0)
    {
        if (type == CV_BEZIER2)
            return y0;
        if (type == CV_STEP)
            return y1;
    }
    // Each type not listed here, BEZIER1 and BEZIER2 among them, falls through to the cubic Bezier
    // below.
    switch (type)
    {
    case CV_QUADRATIC:
        return refQuadratic(s.pointX[c], s.pointX[c + 1], s.pointX[c + 3], x, y0, y1, y3);
    case CV_LINEAR:
        return y3 * g + (1.0 - g) * y0;
    case CV_SINUS:
    case CV_TRIANGLE:
    case CV_SAW:
    case CV_SQUARE:
        return refPeriodic(type, s.segmentPrm[segment], g, y0, y3);
    case CV_STEP:
        return y1;
    default:
        break;
    }
    // Segments without cached coefficients use a default-constructed CV_BEZIER_COEFFS. The
    // bracketing of the y polynomial is kept so its rounding matches.
    CV_BEZIER_COEFFS r;
    if (segment < s.numCoeffs)
        r = s.bezierCoeffs[(size_t)segment];
    const double t = refBezierRoot(x0, s.pointX[c + 1], s.pointX[c + 2], r.a3, x, highQuality);
    return ((r.c1 * t + y0) + r.c2 * t * t) + r.c3 * t * t * t;
}

double referenceValueAt(const CV_CURVE_SHAPE& s, double x, bool highQuality)
{
    // n counts main points: 7 points give (7 + 2) / 3 = 3 and 5 points give 2. A single point
    // gives n = 1, so the curve is constant at its y.
    const int count = juce::jlimit(0, CV_CURVE_SHAPE::maxPoints, s.cachedCount);
    if (count <= 0)
        return 0.0;
    const int n = (count + 2) / 3;
    if (n < 2 || x <= s.pointX[0])
        return refClamp01(s.pointY[0]);
    // The upper end is the last stored point. In a 5-point list that is pointX[4], which is not a
    // main point.
    if (x >= s.pointX[count - 1])
        return refClamp01(s.pointY[count - 1]);
    // This picks the segment before the first main point lying strictly right of x. So x equal to
    // an inner main point selects the segment starting there. If no main point qualifies, as with
    // NaN x or unordered main points, b stays 0.
    int b = 0;
    for (int k = 1; k < n; ++k)
        if (s.pointX[3 * k] > x)
        {
            b = k - 1;
            break;
        }
    return refClamp01(refInSegment(s, 3 * b, x, highQuality));
}

// ---- curves and phases --------------------------------------------------------------------------

struct PointSpec
{
    float x, y;
};

// Every point gets the same four parameters. types[m] goes to main point 3m, and types past the
// end of the list are dropped. refresh runs once, after all points and types are set.
void setPoints(CV_CURVE& c, const std::vector<PointSpec>& xy, const std::vector<int>& types,
               std::array<float, 4> prm = {0.75f, 0.5f, 0.75f, 0.5f})
{
    c.points.clear();
    for (const auto& p : xy)
    {
        CV_POINT pt;
        pt.x = p.x;
        pt.y = p.y;
        for (int k = 0; k < 4; ++k)
            pt.prm[k] = prm[(size_t)k];
        c.points.push_back(pt);
    }
    for (size_t m = 0; m < types.size() && (int)(3 * m) < c.points.size(); ++m)
        c.points[(int)(3 * m)].segType = types[m];
    c.refresh();
}

// Named curves that reach the cases that matter: every shape once and in a row, tangents that
// make the Bezier's x-cubic take each branch, flat Bezier segments (at 1 and at 0), a nearly
// straight Bezier (its cubic term jittered), a tangent exactly midway (the quadratic's nudge),
// main points out of order and a point list that is not main, tangent, tangent, ..., main.
struct NamedCurve
{
    std::string name;
    CV_CURVE curve;
};

// Curves are held through unique_ptr, so the reference that add returns stays valid as the vector
// grows.
std::vector<std::unique_ptr<NamedCurve>> namedCurves()
{
    std::vector<std::unique_ptr<NamedCurve>> out;
    auto add = [&out](std::string name) -> CV_CURVE&
    {
        out.push_back(std::make_unique<NamedCurve>());
        out.back()->name = std::move(name);
        out.back()->curve.setKind(curve_role::lfo1);
        return out.back()->curve;
    };

    add("the default LFO shape").initDefault();
    // Each type gets two curves. The second uses amplitude 1, a fade-in over 0.2, 8 cycles (prm[2]
    // = 1) and a fade-out from 0.6.
    for (int type = 0; type < CV_SEG_TYPE_COUNT; ++type)
    {
        setPoints(add("one segment of type " + std::to_string(type)),
                  {{0.1f, 0.2f}, {0.3f, 0.9f}, {0.6f, 0.05f}, {0.9f, 0.7f}}, {type});
        setPoints(add("one segment of type " + std::to_string(type) + ", fades and 8 cycles"),
                  {{0.0f, 0.5f}, {0.25f, 0.1f}, {0.75f, 1.0f}, {1.0f, 0.5f}}, {type},
                  {1.0f, 0.2f, 1.0f, 0.6f});
    }
    {
        std::vector<PointSpec> xy;
        std::vector<int> types;
        for (int m = 0; m < CV_SEG_TYPE_COUNT; ++m)
        {
            // Segment m spans [m / COUNT, (m + 1) / COUNT), with tangents at 0.3 and 0.7 of its
            // width. The y values cycle through a few levels so neighbouring segments differ.
            const float x = (float)m / CV_SEG_TYPE_COUNT, w = 1.0f / CV_SEG_TYPE_COUNT;
            xy.push_back({x, (m % 3) * 0.4f});
            xy.push_back({x + 0.3f * w, 1.0f - (m % 2) * 0.8f});
            xy.push_back({x + 0.7f * w, 0.3f});
            types.push_back(m);
        }
        xy.push_back({1.0f, 0.6f});
        setPoints(add("all nine shapes in a row"), xy, types);
    }
    setPoints(add("flat Bezier at 1 and at 0"),
              {{0.0f, 1.0f},
               {0.2f, 1.0f},
               {0.3f, 1.0f},
               {0.5f, 1.0f},
               {0.6f, 0.0f},
               {0.8f, 0.0f},
               {1.0f, 0.0f}},
              {CV_BEZIER1, CV_BEZIER2});
    setPoints(add("nearly straight Bezier"),
              {{0.0f, 0.0f}, {1.0f / 3.0f, 1.0f / 3.0f}, {2.0f / 3.0f, 2.0f / 3.0f}, {1.0f, 1.0f}},
              {CV_BEZIER2});
    setPoints(add("tangents outside the segment"),
              {{0.2f, 0.5f}, {-0.3f, 1.0f}, {1.4f, 0.0f}, {0.8f, 0.5f}}, {CV_BEZIER2});
    setPoints(add("tangents crossed"), {{0.0f, 0.0f}, {0.9f, 1.0f}, {0.1f, 0.0f}, {1.0f, 1.0f}},
              {CV_BEZIER1});
    setPoints(add("quadratic tangent midway"),
              {{0.0f, 0.1f}, {0.5f, 0.9f}, {0.7f, 0.0f}, {1.0f, 0.4f}}, {CV_QUADRATIC});
    // The main points' x run 0, 0.7, 0.4, 1.0, so the segment search meets them out of order.
    setPoints(add("main points out of order"),
              {{0.0f, 0.2f},
               {0.1f, 0.4f},
               {0.2f, 0.6f},
               {0.7f, 0.8f},
               {0.6f, 0.1f},
               {0.5f, 0.9f},
               {0.4f, 0.3f},
               {0.8f, 0.5f},
               {0.9f, 0.2f},
               {1.0f, 0.7f}},
              {CV_BEZIER2, CV_LINEAR, CV_SINUS});
    // Main points 3 and 6 share x = 0.5, so segment 1 has zero width.
    setPoints(add("repeated main point"),
              {{0.0f, 0.2f},
               {0.2f, 0.4f},
               {0.3f, 0.6f},
               {0.5f, 0.8f},
               {0.5f, 0.1f},
               {0.5f, 0.9f},
               {0.5f, 0.3f},
               {0.8f, 0.5f},
               {0.9f, 0.2f},
               {1.0f, 0.7f}},
              {CV_SAW, CV_STEP, CV_BEZIER2});
    {
        auto& c = add("five points (not main, tangent, tangent, ..., main)");
        setPoints(c, {{0.0f, 0.2f}, {0.2f, 0.4f}, {0.3f, 0.6f}, {0.5f, 0.8f}, {0.7f, 0.1f}},
                  {CV_BEZIER2, CV_LINEAR});
    }
    // With one point n is 1, so every x gives this point's y.
    setPoints(add("a single main point"), {{0.4f, 0.3f}}, {CV_BEZIER2});

    // Random curves: 2 to 12 main points in ascending x, tangents anywhere in their segment,
    // random shapes and shape parameters.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int r = 0; r < 60; ++r)
    {
        // r % 11 cycles the main-point count through 2 to 12.
        const int mains = 2 + r % 11;
        std::vector<float> xs((size_t)mains);
        for (auto& x : xs)
            x = unit(rng);
        std::sort(xs.begin(), xs.end());
        std::vector<PointSpec> xy;
        std::vector<int> types;
        for (int m = 0; m < mains; ++m)
        {
            xy.push_back({xs[(size_t)m], unit(rng)});
            if (m + 1 < mains)
            {
                const float a = xs[(size_t)m], b = xs[(size_t)m + 1];
                xy.push_back({a + (b - a) * unit(rng), unit(rng)});
                xy.push_back({a + (b - a) * unit(rng), unit(rng)});
                // The modulo keeps the type below CV_SEG_TYPE_COUNT even if the product rounds up
                // to it.
                types.push_back((int)(unit(rng) * CV_SEG_TYPE_COUNT) % CV_SEG_TYPE_COUNT);
            }
        }
        setPoints(add("random curve " + std::to_string(r)), xy, types,
                  {unit(rng), unit(rng), unit(rng), unit(rng)});
    }
    return out;
}

// Dense phases over and around the unit interval, and every cached x with its float and double
// neighbours (the segment boundaries, where g is 0 or a segment is entered).
std::vector<double> phasesFor(const CV_CURVE_SHAPE& s)
{
    std::vector<double> xs;
    // Gives 2041 phases from -0.01 to 1.01, in steps of 0.0005.
    for (int i = -20; i <= 2020; ++i)
        xs.push_back(i / 2000.0);
    for (int i = 0; i < s.cachedCount; ++i)
    {
        const double p = s.pointX[i];
        const float f = s.pointX[i];
        // Each cached x is sampled with its double neighbours and its float neighbours, since the
        // points are stored as floats, and at ±1e-9.
        for (double x :
             {p, std::nextafter(p, -1.0), std::nextafter(p, 2.0), (double)std::nextafter(f, -1.0f),
              (double)std::nextafter(f, 2.0f), p - 1e-9, p + 1e-9})
            xs.push_back(x);
    }
    // Covers signed zeros, the largest magnitudes, both infinities and NaN.
    for (double x : {0.0, -0.0, 1.0, std::nextafter(1.0, 0.0), -1e300, 1e300,
                     std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::nan("")})
        xs.push_back(x);
    return xs;
}

bool sameValue(double a, double b)
{
    // A NaN result matches only another NaN.
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

TEST(CurveEvaluation, ValueAtMatchesTheReferenceForEveryShapeInBothModes)
{
    const auto curves = namedCurves();
    int compared = 0;
    for (const auto& named : curves)
    {
        SCOPED_TRACE(named->name);
        // A CV_CURVE is read through its CV_CURVE_SHAPE base, as evaluators see it.
        const CV_CURVE_SHAPE& shape = named->curve;
        for (bool highQuality : {false, true})
            for (double x : phasesFor(shape))
            {
                const double want = referenceValueAt(shape, x, highQuality);
                const double got = shape.valueAt(x, highQuality);
                ASSERT_TRUE(sameValue(got, want))
                    << "x " << x << (highQuality ? " exact roots" : " fast roots") << ": " << got
                    << " against " << want;
                ++compared;
            }
    }
    // The count guards against a loop that silently compared nothing.
    EXPECT_GT(compared, 200000);
}

TEST(CurveEvaluation, CursorGivesTheFastValuesInAnyOrder)
{
    // The orders an LFO produces: phases rising by a small step and wrapping (several rates,
    // from many samples per segment to several segments per sample), falling ones, and random
    // jumps; each against the reference's fast mode, value for value.
    const auto curves = namedCurves();
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> anywhere(-0.05, 1.05);
    for (const auto& named : curves)
    {
        SCOPED_TRACE(named->name);
        const CV_CURVE_SHAPE& shape = named->curve;
        CV_SHAPE_CURSOR cursor;
        cursor.bind(shape);
        auto check = [&](double x)
        {
            const double want = referenceValueAt(shape, x, false);
            const double got = cursor.valueAt(x);
            ASSERT_TRUE(sameValue(got, want)) << "x " << x << ": " << got << " against " << want;
        };
        // Steps run from many samples per segment (1/16384) to more than a whole cycle (1.3, which
        // wraps like 0.3). Each rate runs 6000 samples from 0.25.
        for (double step : {1.0 / 16384.0, 1.0 / 997.0, 0.013, 0.37, 1.3})
        {
            double ph = 0.25;
            for (int i = 0; i < 6000; ++i)
            {
                check(ph);
                ph = std::fmod(ph + step, 1.0);
            }
        }
        // This walks backwards from 1 to just below 0.
        for (double x = 1.0; x >= -0.01; x -= 1.0 / 3001.0)
            check(x);
        for (double x : phasesFor(shape))
            check(x);
        // Random jumps land anywhere in [-0.05, 1.05).
        for (int i = 0; i < 3000; ++i)
            check(anywhere(rng));
    }
}

TEST(CurveEvaluation, CursorFollowsANewCopyAtBindAndNeverAllocates)
{
    // The copy a cursor reads may be rewritten between blocks (the published copies are
    // reused): binding again drops the kept segment.
    CV_CURVE a, b;
    a.setKind(curve_role::lfo1);
    a.initDefault();
    setPoints(b, {{0.0f, 0.9f}, {0.4f, 0.1f}, {0.6f, 0.8f}, {1.0f, 0.2f}}, {CV_SINUS});
    // Slicing keeps only the shape. The cursor reads this copy, which is then overwritten in place
    // and bound again.
    CV_CURVE_SHAPE copy = static_cast<const CV_CURVE_SHAPE&>(a);
    CV_SHAPE_CURSOR cursor;
    cursor.bind(copy);
    EXPECT_EQ(cursor.valueAt(0.3), referenceValueAt(a, 0.3, false));
    copy = static_cast<const CV_CURVE_SHAPE&>(b);
    cursor.bind(copy);
    EXPECT_EQ(cursor.valueAt(0.3), referenceValueAt(b, 0.3, false));

    CV_SHAPE_CURSOR unbound;
    // A cursor never bound reads 0.
    EXPECT_EQ(unbound.valueAt(0.5), 0.0) << "nothing bound reads 0";

    // The scope counts allocations made during the 4096 cursor reads that follow.
    alloc_counter::Scope scope;
    double sum = 0.0;
    for (int i = 0; i < 4096; ++i)
        sum += cursor.valueAt(i / 4096.0);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
