// The curve model: the nine shapes, the default shapes, the peak search and the fast cube root.

#include "engine/curve.h"
#include "support/alloc_counter.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

namespace
{
// One segment from (0, 0.2) to (1, 0.8) with the given type and tangents.
void makeSegment(CV_CURVE& c, int type, float t1x, float t1y, float t2x, float t2y,
                 std::array<float, 4> prm = {0.75f, 0.5f, 0.75f, 0.5f})
{
    c.points.clear();
    const float xy[4][2] = {{0.0f, 0.2f}, {t1x, t1y}, {t2x, t2y}, {1.0f, 0.8f}};
    for (auto& p : xy)
    {
        CV_POINT pt;
        pt.x = p[0];
        pt.y = p[1];
        c.points.push_back(pt);
    }
    c.points[0].segType = type;
    for (int k = 0; k < 4; ++k)
        c.points[0].prm[k] = prm[(size_t)k];
    c.refresh();
}

// The cubic Bezier through four points at x, found by bisection on x(t): a reference that shares
// nothing with the closed-form solver.
double bezierByBisection(const double (&px)[4], const double (&py)[4], double x)
{
    auto at = [](const double(&v)[4], double t)
    {
        const double u = 1.0 - t;
        return u * u * u * v[0] + 3.0 * u * u * t * v[1] + 3.0 * u * t * t * v[2] +
               t * t * t * v[3];
    };
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (at(px, mid) < x ? lo : hi) = mid;
    }
    return at(py, 0.5 * (lo + hi));
}

const double twoPi = 2.0 * 3.14159265358979323846;
} // namespace

TEST(CurveModel, EachShapeEvaluatesItsFormulaInBothModes)
{
    // Periodic rows: amplitude 0.5 (prm_0 0.75), no fade-in (prm_1 0), one cycle (prm_2 0), no
    // fade-out (prm_3 1). The line under them runs 0.2 -> 0.8.
    const std::array<float, 4> plain = {0.75f, 0.0f, 0.0f, 1.0f};
    auto line = [](double g) { return 0.2 + 0.6 * g; };
    struct Row
    {
        const char* name;
        int type;
        float t1x, t1y, t2x, t2y;
        std::function<double(double)> expected;
        double fastTolerance;
    };
    const double px[4] = {0.0, 0.25, 0.75, 1.0}, py[4] = {0.2, 0.9, 0.1, 0.8};
    const Row rows[] = {
        {"bezier2", CV_BEZIER2, 0.25f, 0.9f, 0.75f, 0.1f,
         [&](double x) { return bezierByBisection(px, py, x); }, 2e-3},
        {"bezier1", CV_BEZIER1, 0.25f, 0.9f, 0.75f, 0.1f,
         [&](double x) { return bezierByBisection(px, py, x); }, 2e-3},
        // Tangent exactly midway: x(t) = t, so y is the quadratic Bezier at t = x.
        {"quadratic", CV_QUADRATIC, 0.5f, 0.5f, 0.5f, 0.5f,
         [](double t) { return (1 - t) * (1 - t) * 0.2 + 2 * (1 - t) * t * 0.5 + t * t * 0.8; },
         1e-5},
        {"linear", CV_LINEAR, 0.5f, 0.5f, 0.5f, 0.5f, line, 1e-7},
        {"sinus", CV_SINUS, 0.25f, 0.35f, 0.75f, 0.65f,
         [&](double g) { return line(g) + 0.5 * std::sin(twoPi * g); }, 1e-6},
        {"triangle", CV_TRIANGLE, 0.25f, 0.35f, 0.75f, 0.65f,
         [&](double g)
         {
             const double p = 2.0 * std::fmod(g + 0.25, 1.0);
             return line(g) + 0.5 * (2.0 * (p < 1.0 ? p : 2.0 - p) - 1.0);
         },
         1e-6},
        {"saw", CV_SAW, 0.25f, 0.35f, 0.75f, 0.65f,
         [&](double g) { return line(g) - 0.5 * (2.0 * g - 1.0); }, 1e-6},
        {"square", CV_SQUARE, 0.25f, 0.35f, 0.75f, 0.65f,
         [&](double g) { return line(g) + (g < 0.5 ? 0.5 : -0.5); }, 1e-6},
        {"step", CV_STEP, 0.5f, 0.7f, 0.5f, 0.7f, [](double) { return 0.7; }, 1e-7},
    };
    CV_CURVE c;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        makeSegment(c, row.type, row.t1x, row.t1y, row.t2x, row.t2y, plain);
        for (double x : {0.1, 0.3, 0.55, 0.8, 0.95})
        {
            SCOPED_TRACE(x);
            const double want = juce::jlimit(0.0, 1.0, row.expected(x));
            // Points are stored as floats (1e-7); the quadratic's midway nudge of 1e-6 moves it
            // by less than 1e-6; the fast Bezier solve is limited by its cube root.
            const double exactTolerance = row.type == CV_QUADRATIC ? 1e-6 : 1e-7;
            EXPECT_NEAR(c.valueAt(x, true), want, exactTolerance);
            EXPECT_NEAR(c.valueAt(x, false), want, row.fastTolerance);
        }
    }
}

TEST(CurveModel, QuadraticNudgeLeavesTheSharedCacheAlone)
{
    CV_CURVE c;
    makeSegment(c, CV_QUADRATIC, 0.5f, 0.5f, 0.5f, 0.5f);
    const float before = c.pointX[1];
    const double v = c.valueAt(0.3, false);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(c.pointX[1], before);
}

TEST(CurveModel, PeriodicParametersShapeAmplitudeAndFades)
{
    CV_CURVE c;
    struct Row
    {
        const char* name;
        std::array<float, 4> prm;
        double x, expected;
    } rows[] = {
        // Full amplitude, one period: the sine swings the line to the top at a quarter.
        {"amplitude 1 clamps", {1.0f, 0.0f, 0.0f, 1.0f}, 0.25, 1.0},
        {"amplitude 1 trough", {1.0f, 0.0f, 0.0f, 1.0f}, 0.75, 0.0},
        {"prm_0 0.5 is the line", {0.5f, 0.0f, 0.0f, 1.0f}, 0.25, 0.35},
        // Fade-in over the first half: at a quarter the amplitude is half of 0.5.
        {"fade-in", {0.75f, 0.5f, 0.0f, 1.0f}, 0.25, 0.35 + 0.25},
        // Fade-out from the middle: at 0.875 the remaining amplitude is a quarter.
        {"fade-out",
         {0.75f, 0.0f, 0.0f, 0.5f},
         0.875,
         0.2 + 0.6 * 0.875 + 0.25 * 0.5 * std::sin(twoPi * 0.875)},
        // prm_2 = 1 gives eight cycles: an eighth of the way is a full period.
        {"eight cycles", {0.75f, 0.0f, 1.0f, 1.0f}, 1.0 / 32.0, 0.2 + 0.6 / 32.0 + 0.5},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        makeSegment(c, CV_SINUS, 0.25f, 0.35f, 0.75f, 0.65f, row.prm);
        EXPECT_NEAR(c.valueAt(row.x, false), row.expected, 1e-6);
    }
}

TEST(CurveModel, BoundariesAndMainPointsPickTheRightSegment)
{
    CV_CURVE c;
    c.setKind(curve_role::phase);
    c.initDefault();
    // Two segments: a step from 0.5 then a linear one.
    c.points[3].y = 0.3f;
    c.points[3].segType = CV_STEP;
    c.points[4] = {0.75f, 0.9f};
    c.points[5] = {0.75f, 0.9f};
    c.points[6].y = 0.1f;
    c.refresh();
    EXPECT_DOUBLE_EQ(c.valueAt(-5.0, false), 0.5) << "left of the first point: its y";
    EXPECT_NEAR(c.valueAt(0.5, false), 0.9, 1e-7)
        << "on an inner main point: the step that starts there";
    EXPECT_NEAR(c.valueAt(1.0, false), 0.1, 1e-7);
    EXPECT_NEAR(c.valueAt(7.0, false), 0.1, 1e-7);
    EXPECT_EQ(c.valueAt(std::nan(""), false), c.valueAt(std::nan(""), true));
    EXPECT_GE(c.valueAt(std::nan(""), false), 0.0);

    c.points.resize(1);
    c.points[0].y = 0.42f;
    c.refresh();
    for (double x : {-1.0, 0.5, 2.0})
        EXPECT_NEAR(c.valueAt(x, false), 0.42, 1e-7) << "a single main point is constant";
}

TEST(CurveModel, DefaultShapesOfEveryKind)
{
    struct Row
    {
        int kind;
        int points;
        std::vector<std::pair<double, double>> samples; // x, expected value
        double tolerance;
    } rows[] = {
        {curve_role::phase, 7, {{0.0, 0.5}, {0.4, 0.5}, {0.9, 0.5}}, 1e-6},
        {curve_role::freq, 7, {{0.1, 0.5}, {0.6, 0.5}}, 1e-6},
        {curve_role::corr, 4, {{0.1, 1.0}, {0.199, 1.0}, {0.4, 0.0}, {0.8, 0.0}}, 1e-6},
        {curve_role::dyna, 4, {{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.9}}, 2e-3},
        {curve_role::shaper, 4, {{0.2, 0.2}, {0.7, 0.7}}, 2e-3},
        {curve_role::lfo1,
         10,
         {{0.05, 0.0}, {0.5, 1.0}, {0.8, 1.0}, {0.95, 1.0}, {1.0, 0.0}},
         1e-6},
        {curve_role::lfo2, 10, {{0.1, 0.0}, {0.6, 1.0}}, 1e-6},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.kind);
        CV_CURVE c;
        c.setKind(row.kind);
        c.initDefault();
        EXPECT_EQ(c.points.size(), row.points);
        for (const auto& [x, y] : row.samples)
            EXPECT_NEAR(c.valueAt(x, false), y, row.tolerance) << "x = " << x;
    }
    CV_CURVE corr;
    corr.setKind(curve_role::corr);
    corr.initDefault();
    const double mid = corr.valueAt(0.3, false);
    EXPECT_GT(mid, 0.05);
    EXPECT_LT(mid, 0.95) << "the S-shaped fall lies between its ends";
}

TEST(CurveModel, PeakSearch)
{
    CV_CURVE c;
    c.setKind(curve_role::shaper);
    c.initDefault();
    EXPECT_FLOAT_EQ(c.peakX, 1.0f);
    EXPECT_NEAR(c.peakValue, 1.0f, 1e-6f);

    for (auto& p : c.points)
        p.y = 0.0f;
    c.refresh();
    EXPECT_FLOAT_EQ(c.peakX, 1.0f) << "equal maxima: the last wins";
    EXPECT_FLOAT_EQ(c.peakValue, 0.0f);
}

TEST(CurveModel, NearlyStraightBezierStaysOnItsLine)
{
    CV_CURVE c;
    // Tangents on the straight line at thirds: the x-cubic's a3 vanishes and is jittered.
    makeSegment(c, CV_BEZIER2, 1.0f / 3.0f, 0.4f, 2.0f / 3.0f, 0.6f);
    for (double x : {0.1, 0.5, 0.9})
        for (bool hq : {false, true})
            EXPECT_NEAR(c.valueAt(x, hq), 0.2 + 0.6 * x, 5e-3) << x << " " << hq;
}

TEST(CurveModel, FastCubeRootTracksTheExactRoot)
{
    double worst = 0.0;
    for (double v = 1e-6; v < 1e6; v *= 1.37)
        worst = std::max(worst, std::abs(fastCubeRoot(v) / std::cbrt(v) - 1.0));
    // The approximation's relative error, as published for this log/pow pair.
    EXPECT_LT(worst, 2e-4);
    EXPECT_GT(fastCubeRoot(-8.0), 1e6) << "a negative input reads its sign bit as magnitude";
}

TEST(CurveModel, EvaluationDoesNotAllocate)
{
    CV_CURVE c;
    c.setKind(curve_role::lfo1);
    c.initDefault();
    double sum = 0.0;
    alloc_counter::start();
    for (int i = 0; i < 1000; ++i)
        sum += c.valueAt(i / 999.0, i % 2 == 0);
    EXPECT_EQ(alloc_counter::stop(), 0u);
    EXPECT_GT(sum, 0.0);
}

// Other threads evaluate the copy a curve publishes. Every change publishes a new one, without
// allocating, and never writes into a copy a reader holds: two readers may each hold one (the
// audio thread and a table builder) while the curve keeps changing.
TEST(CurveModel, PublishedCopyStaysWholeWhileHeldAndFollowsEveryChange)
{
    CV_CURVE c;
    c.setKind(curve_role::shaper);
    makeSegment(c, CV_LINEAR, 0.5f, 0.5f, 0.5f, 0.5f);
    auto sameAsModel = [&c](const CV_CURVE_SHAPE& shape)
    {
        for (int i = 0; i <= 64; ++i)
            if (shape.valueAt(i / 64.0, false) != c.valueAt(i / 64.0, false))
                return false;
        return shape.peakValue == c.peakValue;
    };

    const CV_SHAPE_READ first(c);
    ASSERT_TRUE(sameAsModel(*first));
    const double firstMiddle = first->valueAt(0.5, false);

    alloc_counter::start();
    makeSegment(c, CV_SINUS, 0.25f, 0.35f, 0.75f, 0.65f, {1.0f, 0.0f, 0.3f, 1.0f});
    const auto allocations = alloc_counter::stop();
    EXPECT_EQ(allocations, 0u);
    const CV_SHAPE_READ second(c);
    EXPECT_TRUE(sameAsModel(*second));

    for (int type : {CV_BEZIER2, CV_STEP, CV_QUADRATIC, CV_SAW, CV_LINEAR})
    {
        makeSegment(c, type, 0.3f, 0.9f, 0.6f, 0.1f);
        EXPECT_TRUE(sameAsModel(*CV_SHAPE_READ(c))) << "type " << type;
    }
    EXPECT_EQ(first->valueAt(0.5, false), firstMiddle) << "a held copy was rewritten";
    EXPECT_EQ(first->segmentType[0], CV_LINEAR);
    EXPECT_EQ(second->segmentType[0], CV_SINUS);
}

TEST(CurveModel, AmountsMultiplyInTheirCallersOrder)
{
    // Values at which float multiplication is not associative: a reordered product moves the
    // spectral engine's, the shifter's and the correlator's amounts by one unit in the last place.
    const float mod = 0.3f, own = 0.3f, global = 0.7f;
    ASSERT_NE((mod * own) * global, mod * (own * global));
    CV_CURVE c;
    std::atomic<float> scale{global};
    c.dryWetScale = &scale;
    c.dryWet = own;
    c.modAmount = mod;
    EXPECT_EQ(c.effectiveAmount(), (mod * own) * global) << "modulation first";
    EXPECT_EQ(appliedDryWet(c), own * global);
    // The dynamics work in double: both factors exactly, one rounding at the end.
    EXPECT_EQ(appliedDryWet<double>(c), (double)own * (double)global);
    c.dryWetScale = nullptr;
    EXPECT_EQ(appliedDryWet(c), own) << "no global dry/wet applied";
}
