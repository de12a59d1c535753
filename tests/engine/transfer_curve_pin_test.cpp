// The dynamics and shaper curves pass through the origin: every change of such a curve (a load,
// an editing operation, a paste) puts its first point at (0, 0) before its coefficients and its
// peak are computed and the copy the audio thread evaluates is published, so what the audio hears
// is the pinned curve, evaluated whole.

#include "basics/keys.h"
#include "engine/curve.h"
#include "support/engine_fixture.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace
{
// The pinned curve evaluated from its points alone, without the curve's caches or coefficient
// records: per cubic Bezier segment, x(t) = x solved by bisection (the test curves have their
// control points in ascending x, so x(t) rises), then y(t) in Bernstein form.
double pinnedValueAt(const CV_CURVE& curve, double x)
{
    std::vector<CV_POINT> p(curve.points.begin(), curve.points.end());
    p[0].x = 0.0f;
    p[0].y = 0.0f;
    const int count = (int)p.size();
    if (x <= p[0].x)
        return std::clamp((double)p[0].y, 0.0, 1.0);
    if (x >= p[(size_t)count - 1].x)
        return std::clamp((double)p[(size_t)count - 1].y, 0.0, 1.0);
    int c = 0;
    while (c + 3 < count - 1 && p[(size_t)c + 3].x <= x)
        c += 3;
    const auto& a = p[(size_t)c];
    const auto& t1 = p[(size_t)c + 1];
    const auto& t2 = p[(size_t)c + 2];
    const auto& b = p[(size_t)c + 3];
    EXPECT_LE(a.segType, (int)CV_BEZIER1) << "the reference knows cubic segments only";
    auto bezier = [](double t, double p0, double p1, double p2, double p3)
    {
        const double u = 1.0 - t;
        return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
    };
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 80; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (bezier(mid, a.x, t1.x, t2.x, b.x) < x ? lo : hi) = mid;
    }
    return std::clamp(bezier(0.5 * (lo + hi), a.y, t1.y, t2.y, b.y), 0.0, 1.0);
}

double pinnedPeak(const CV_CURVE& curve)
{
    double best = 0.0;
    for (int i = 0; i < 1024; ++i)
        best = std::max(best, (double)(float)pinnedValueAt(curve, (float)(i / 1023.0)));
    return best;
}

// The stored node of `curve` with its points replaced by `xy` (x, y pairs, all "bezier2").
juce::ValueTree nodeWithPoints(const CV_CURVE& curve,
                               std::initializer_list<std::array<float, 2>> xy)
{
    juce::ValueTree node(KEYS::cv[(size_t)curve.kind]);
    curve.save(node, nullptr);
    node.removeAllChildren(nullptr);
    node.setProperty(KEYS::size, (int)xy.size(), nullptr);
    int i = 0;
    for (const auto& p : xy)
    {
        juce::ValueTree child(KEYS::pt[(size_t)i]);
        child.setProperty(KEYS::X, (double)p[0], nullptr);
        child.setProperty(KEYS::Y, (double)p[1], nullptr);
        if (CV_CURVE::isMainPoint(i))
            child.setProperty(KEYS::seg_type, 0, nullptr);
        node.appendChild(child, nullptr);
        ++i;
    }
    return node;
}
} // namespace

TEST(TransferCurvePin, EveryChangePinsTheOriginBeforeCoefficientsAndPeak)
{
    struct Row
    {
        const char* name;
        int kind;
        std::function<void(DATA_MANAGER&, CV_CURVE&)> change;
    };
    const Row rows[] = {
        {"dynamics diagonal stored with its first point at y 0.4", curve_role::dyna,
         [](DATA_MANAGER&, CV_CURVE& c)
         {
             ASSERT_TRUE(c.load(
                 nodeWithPoints(c, {{0.0f, 0.4f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {1.0f, 1.0f}})));
         }},
        {"shaper curve stored with its first point at (0.1, 0.3)", curve_role::shaper,
         [](DATA_MANAGER&, CV_CURVE& c)
         {
             ASSERT_TRUE(c.load(nodeWithPoints(c, {{0.1f, 0.3f},
                                                   {0.2f, 0.5f},
                                                   {0.4f, 0.9f},
                                                   {0.5f, 0.8f},
                                                   {0.6f, 0.5f},
                                                   {0.8f, 0.3f},
                                                   {1.0f, 0.6f}})));
         }},
        {"invert Y of the dynamics diagonal", curve_role::dyna,
         [](DATA_MANAGER&, CV_CURVE& c) { c.invertY(); }},
        {"drawing at x 0 on the shaper curve", curve_role::shaper,
         [](DATA_MANAGER&, CV_CURVE& c) { c.drawValueAt(0.0f, 0.7f); }},
        {"dragging the shaper's first point up", curve_role::shaper,
         [](DATA_MANAGER&, CV_CURVE& c)
         {
             c.takeDragSnapshot();
             c.dragPoint(0, 0.0f, 0.6f, 400, 300, false, false, true, true);
         }},
        {"pasting a flat curve onto the dynamics curve", curve_role::dyna,
         [](DATA_MANAGER& d, CV_CURVE& c)
         {
             c = d.curves[curve_role::phase]; // the flat shape starts at (0, 0.5)
             c.refresh();
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto d = makeEngine();
        auto& curve = d->curves[row.kind];
        row.change(*d, curve);

        EXPECT_EQ(curve.points[0].x, 0.0f);
        EXPECT_EQ(curve.points[0].y, 0.0f);
        // What the audio thread evaluates.
        const CV_SHAPE_READ heard(curve);
        EXPECT_EQ(heard->pointX[0], 0.0f);
        EXPECT_EQ(heard->pointY[0], 0.0f);

        for (int i = 0; i <= 100; ++i)
        {
            const double x = i / 100.0;
            // Exact cube roots against bisection: both solve the same cubic to ~1e-12.
            ASSERT_NEAR(heard->valueAt(x, true), pinnedValueAt(curve, x), 1e-6) << "x " << x;
        }
        // The peak search runs on the fast cube root (a few 1e-4 relative).
        EXPECT_NEAR(heard->peakValue, pinnedPeak(curve), 2e-3);
    }
}
