// Curve editing operations: shapes, insert/delete, whole-curve commands, drags, drawing, wheel.

#include "basics/mouse_tracker.h"
#include "engine/curve.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace
{
// setKind comes before initDefault, so the default points follow the kind. The shaper starts at
// (0,0) (0.25,0.25) (0.75,0.75) (1,1), and the corr curve's first main point is at x 0.2.
CV_CURVE makeKind(int kind)
{
    CV_CURVE c;
    c.setKind(kind);
    c.initDefault();
    return c;
}

// Three main points at x = 0, 0.5, 1.
CV_CURVE threeMain()
{
    // Points are written directly and then refresh is called. Tests built on this helper rely on
    // the middle main point at (0.5, 0.8) and on both ends at y 0.5.
    CV_CURVE c = makeKind(curve_role::phase);
    c.points[3].y = 0.8f;
    c.refresh();
    return c;
}

void expectPoint(const CV_POINT& p, float x, float y, float tolerance = 1e-6f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

// What every operation must keep: whole lists, ordered main points, sound values.
void expectSound(const CV_CURVE& c)
{
    // Each segment is a main point followed by two tangents, and a last main point closes the
    // list. A valid count is therefore 3 * segments + 1, and 127 allows at most 42 segments.
    const int n = c.points.size();
    // An ASSERT failure here only ends this helper, so callers check HasFatalFailure.
    ASSERT_EQ(n % 3, 1) << "main, tangent, tangent ... main";
    ASSERT_LE(n, 127);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_TRUE(std::isfinite(c.points[i].x) && std::isfinite(c.points[i].y)) << i;
        // Segment types run from 0 to 8.
        ASSERT_GE(c.points[i].segType, 0);
        ASSERT_LE(c.points[i].segType, 8);
    }
    for (int m = 3; m < n; m += 3)
        ASSERT_LE(c.points[m - 3].x, c.points[m].x) << "main points in ascending x at " << m;
    // The curve is sampled at 41 evenly spaced x values, and each value must lie in [0, 1].
    for (int k = 0; k <= 40; ++k)
    {
        const double v = c.valueAt(k / 40.0, false);
        ASSERT_TRUE(v >= 0.0 && v <= 1.0) << k;
    }
}
} // namespace

TEST(CurveEdit, SegmentTypesPlaceTheirTangents)
{
    // Each row sets segment 0 of the default shaper to a type and gives where its two tangents end
    // up. Sinus and square keep them at a quarter and three quarters. Linear and step move tangent
    // 1 to the middle. Bezier1 and quadratic copy tangent 1 into tangent 2.
    struct Row
    {
        const char* name;
        int type;
        float t1x, t1y, t2x, t2y;
    } rows[] = {
        {"sinus: a quarter and three quarters", CV_SINUS, 0.25f, 0.25f, 0.75f, 0.75f},
        {"square likewise", CV_SQUARE, 0.25f, 0.25f, 0.75f, 0.75f},
        {"linear: tangent 1 midway", CV_LINEAR, 0.5f, 0.5f, 0.75f, 0.75f},
        {"step: tangent 1 midway", CV_STEP, 0.5f, 0.5f, 0.75f, 0.75f},
        {"bezier1: tangent 2 copies tangent 1", CV_BEZIER1, 0.25f, 0.25f, 0.25f, 0.25f},
        {"quadratic likewise", CV_QUADRATIC, 0.25f, 0.25f, 0.25f, 0.25f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CV_CURVE c = makeKind(curve_role::shaper); // (0,0) (0.25,0.25) (0.75,0.75) (1,1)
        int changes = 0;
        // onChange counts notifications, so a second call with the same type must not raise the
        // count.
        c.onChange = [&changes] { ++changes; };
        c.setSegType(0, row.type);
        EXPECT_EQ(changes, 1);
        expectPoint(c.points[1], row.t1x, row.t1y);
        expectPoint(c.points[2], row.t2x, row.t2y);
        c.setSegType(0, row.type);
        EXPECT_EQ(changes, 1) << "an unchanged type does nothing";
        // The type is read back through index 2, a tangent of segment 0, and lastSegType keeps the
        // last type set.
        EXPECT_EQ(c.getSegType(2), row.type);
        EXPECT_EQ(c.lastSegType, row.type);
    }
    CV_CURVE c = makeKind(curve_role::shaper);
    // An index past the end is ignored, and reading it gives 0.
    c.setSegType(99, CV_STEP);
    EXPECT_EQ(c.getSegType(99), 0) << "out of range";
}

TEST(CurveEdit, InsertPoint)
{
    CV_CURVE c = makeKind(curve_role::shaper);
    // Inserting at x 0.5 into the two-point shaper returns 3, the new main point's index. It adds
    // a main point with its two tangents: 4 + 3 = 7 points.
    EXPECT_EQ(c.insertPoint(0.5f, 0.2f), 3);
    EXPECT_EQ(c.points.size(), 7);
    EXPECT_NEAR(c.valueAt(0.5, true), 0.2, 1e-6) << "the curve passes through the new point";
    expectSound(c);

    // An x past the end becomes the new last main point at index 6, and one before the start
    // becomes the new first at 0. An x on the last main point, and NaN, are refused with -1.
    struct Row
    {
        const char* name;
        float x;
        int expected;
    } rows[] = {
        {"after the last point", 1.2f, 6},
        {"before the first point", -0.2f, 0},
        {"on the last main point", 1.0f, -1},
        {"not a number", std::nanf(""), -1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CV_CURVE d = makeKind(curve_role::shaper);
        EXPECT_EQ(d.insertPoint(row.x, 0.5f), row.expected);
        expectSound(d);
    }

    CV_CURVE full = makeKind(curve_role::shaper);
    // From 4 points each insert adds 3, so 41 inserts reach 127. The x values run from 0.01 to
    // 0.01 + 0.0223 * 40 = 0.902, inside the curve.
    for (int i = 0; full.points.size() < 127; ++i)
        ASSERT_GE(full.insertPoint(0.01f + 0.0223f * (float)i, 0.5f), 0) << i;
    EXPECT_EQ(full.insertPoint(0.999f, 0.5f), -1) << "a full curve refuses";
    expectSound(full);
}

TEST(CurveEdit, DeletePoint)
{
    CV_CURVE c = threeMain();
    // The first tangent of segment 0 and the second of segment 1 are saved, since they must become
    // the two tangents of the merged segment.
    const CV_POINT t1 = c.points[1], t2 = c.points[5];
    c.deletePoint(3);
    ASSERT_EQ(c.points.size(), 4);
    expectPoint(c.points[1], t1.x, t1.y);
    expectPoint(c.points[2], t2.x, t2.y);

    // Deleting a main point is refused while only two remain. Index 1 is a tangent, so deleting it
    // removes nothing either.
    c.deletePoint(0);
    EXPECT_EQ(c.points.size(), 4) << "two main points stay";
    CV_CURVE d = threeMain();
    d.deletePoint(1);
    EXPECT_EQ(d.points.size(), 7) << "not a main point";
    d.deletePoint(6);
    EXPECT_EQ(d.points.size(), 4);
    EXPECT_FLOAT_EQ(d.points[3].x, 0.5f) << "the last point went with its two tangents";
}

TEST(CurveEdit, RandomStepsEndAtZero)
{
    CV_CURVE c = makeKind(curve_role::lfo1);
    // 16 steps give 16 * 3 + 1 = 49 points.
    c.makeRandomSteps(16);
    ASSERT_EQ(c.points.size(), 49);
    for (int m = 0; m < 48; m += 3)
    {
        SCOPED_TRACE(m);
        // Each step's main point lies at 0 and its tangent 1 holds a height within [0.01, 0.99].
        // The value is read at (m + 1.5) / 48, the middle of the sixteenth that starts at m / 48.
        EXPECT_EQ(c.points[m].segType, CV_STEP);
        EXPECT_GE(c.points[m + 1].y, 0.01f);
        EXPECT_LE(c.points[m + 1].y, 0.99f);
        EXPECT_FLOAT_EQ(c.points[m].y, 0.0f);
        EXPECT_NEAR(c.valueAt((m + 1.5) / 48.0, false), c.points[m + 1].y, 1e-6)
            << "the level is tangent 1's height";
    }
    // The curve ends back at 0.
    EXPECT_FLOAT_EQ((float)c.valueAt(1.0, false), 0.0f);
    expectSound(c);
    // 43 steps would need 43 * 3 + 1 = 130 points, beyond 127, so the curve is left as it was.
    c.makeRandomSteps(43);
    EXPECT_EQ(c.points.size(), 49) << "more than 42 steps refused";
}

TEST(CurveEdit, DoubleSizePlaysTheCurveTwice)
{
    CV_CURVE c = makeKind(curve_role::shaper); // ends differ: a joining jump
    // The doubled shaper has 10 points: the segment twice plus a joining segment. Its diagonal
    // gave 0.5 at x 0.5, so the copies give 0.5 at 0.25 and 0.75. The value climbs to 1 just
    // before 0.5 and drops to 0 just after.
    c.doubleSize();
    ASSERT_EQ(c.points.size(), 10);
    EXPECT_NEAR(c.valueAt(0.25, true), 0.5, 2e-3);
    EXPECT_NEAR(c.valueAt(0.75, true), 0.5, 2e-3);
    EXPECT_GT(c.valueAt(0.4999, true), 0.99);
    EXPECT_LT(c.valueAt(0.5001, true), 0.01) << "a vertical jump at the middle";
    expectSound(c);

    CV_CURVE same = threeMain(); // starts and ends at 0.5
    const CV_CURVE before = same;
    // Ends that match share the middle point, so 7 points become 2 * 7 - 1 = 13.
    same.doubleSize();
    EXPECT_EQ(same.points.size(), 13) << "2n - 1: the middle point is shared";
    for (double x : {0.3, 0.6, 0.97})
    {
        // Each half replays the original compressed by two: x maps to x / 2 in the first half and
        // to 0.5 + x / 2 in the second.
        EXPECT_NEAR(same.valueAt(x * 0.5, true), before.valueAt(x, true), 1e-5);
        EXPECT_NEAR(same.valueAt(0.5 + x * 0.5, true), before.valueAt(x, true), 1e-5);
    }
}

TEST(CurveEdit, InversionsMirrorTheCurve)
{
    // The default lfo1 curve is compared with its mirror images at six x values. invertX must give
    // the original's value at 1 - x, and invertY must give 1 minus it.
    const CV_CURVE original = makeKind(curve_role::lfo1);
    CV_CURVE flippedX = original;
    flippedX.invertX();
    CV_CURVE flippedY = original;
    flippedY.invertY();
    for (double x : {0.05, 0.2, 0.31, 0.5, 0.9, 0.975})
    {
        SCOPED_TRACE(x);
        // A reversed Bezier control polygon traces the same curve backwards.
        EXPECT_NEAR(flippedX.valueAt(1.0 - x, true), original.valueAt(x, true), 1e-5);
        EXPECT_NEAR(flippedY.valueAt(x, true), 1.0 - original.valueAt(x, true), 1e-6);
    }
}

TEST(CurveEdit, DragSnapsToGridAndDiagonal)
{
    // Each row drags point 3 and gives where it should land. On the shaper, a y of 0.31 near the
    // diagonal is pulled onto it. On the phase curve, 0.51 snaps to the 0.5 grid line and 0.53 is
    // too far to snap.
    struct Row
    {
        const char* name;
        int kind;
        float x, y;
        float wantX, wantY;
    } rows[] = {
        {"shaper point near the diagonal", curve_role::shaper, 0.3f, 0.31f, 0.3f, 0.3f},
        {"y 0.51 snaps to 0.5", curve_role::phase, 0.3f, 0.51f, 0.3f, 0.5f},
        {"y 0.53 does not", curve_role::phase, 0.3f, 0.53f, 0.3f, 0.53f},
        {"x snaps on the shaper", curve_role::shaper, 0.495f, 0.9f, 0.5f, 0.9f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CV_CURVE c = makeKind(row.kind);
        // Only the phase curve has x snapping off, so its rows test y alone. It first gets a main
        // point at (0.4, 0.5), which then sits at index 3.
        c.snapX = row.kind != curve_role::phase;
        if (row.kind == curve_role::phase)
            c.insertPoint(0.4f, 0.5f);
        // Every drag in these tests is preceded by takeDragSnapshot.
        c.takeDragSnapshot();
        c.dragPoint(3, row.x, row.y, 400, 300, false, false, true, true);
        EXPECT_NEAR(c.points[3].x, row.wantX, 1e-6f);
        EXPECT_NEAR(c.points[3].y, row.wantY, 1e-6f);
        expectSound(c);
    }
}

TEST(CurveEdit, FineDragMovesByMouseSteps)
{
    CV_CURVE c = makeKind(curve_role::shaper);
    c.insertPoint(0.5f, 0.4f);
    MOUSE_TRACKER mouse;
    mouse.dx = 10;
    mouse.dy = -4; // up
    c.dragState = &mouse;
    c.takeDragSnapshot();
    // In fine mode the point moves by the tracked mouse steps, not to the requested (0.9, 0.9). 10
    // px right gives 0.5 + 10 * 0.0005 = 0.505, and 4 px up gives 0.4 + 4 * 0.0005 = 0.402.
    c.dragPoint(3, 0.9f, 0.9f, 400, 300, false, true, true, true);
    EXPECT_NEAR(c.points[3].x, 0.505f, 1e-6f);
    EXPECT_NEAR(c.points[3].y, 0.402f, 1e-6f) << "no snapping, no diagonal in fine mode";
}

TEST(CurveEdit, LinearTangentCarriesItsSegment)
{
    CV_CURVE c = threeMain();
    c.snapX = c.snapY = false;
    c.setSegType(0, CV_LINEAR);
    c.takeDragSnapshot();
    const CV_POINT a = c.points[0], b = c.points[3];
    // Moving tangent 1 of a linear segment by (+0.05, -0.1) moves both main points of the segment
    // by the same amount, and tangent 1 stays at their midpoint.
    c.dragPoint(1, c.points[1].x + 0.05f, c.points[1].y - 0.1f, 400, 300, false, false, true, true);
    expectPoint(c.points[0], a.x + 0.05f, a.y - 0.1f);
    expectPoint(c.points[3], b.x + 0.05f, b.y - 0.1f);
    expectPoint(c.points[1], 0.5f * (c.points[0].x + c.points[3].x),
                0.5f * (c.points[0].y + c.points[3].y));
}

TEST(CurveEdit, PeriodicTangentsEditTheShape)
{
    // Dragging the tangents of a sinus segment changes its parameters by 0.0025 per vertical pixel
    // and 0.005 per horizontal pixel. For example, 10 px up adds 10 * 0.0025 = 0.025 to the
    // amplitude, and 4 px left takes 4 * 0.005 = 0.02 off the fade-out start.
    struct Row
    {
        const char* name;
        int tangent, dx, dy;
        bool vertical;
        int prm;
        float change;
    } rows[] = {
        {"T1 up 10 px raises the amplitude", 1, 0, -10, true, seg_prm::amplitude, 0.025f},
        {"T1 right 10 px moves the fade-in", 1, 10, 0, false, seg_prm::fadeInEnd, 0.05f},
        {"T2 down 8 px lowers the cycles", 2, 0, 8, true, seg_prm::cycles, -0.02f},
        {"T2 left 4 px moves the fade-out", 2, -4, 0, false, seg_prm::fadeOutStart, -0.02f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CV_CURVE c = makeKind(curve_role::shaper);
        c.setSegType(0, CV_SINUS);
        MOUSE_TRACKER mouse;
        mouse.dx = row.dx;
        mouse.dy = row.dy;
        // The vertical and horizontal flags pick which axis of the mouse step is used.
        mouse.vertical = row.vertical;
        mouse.horizontal = !row.vertical;
        c.dragState = &mouse;
        const float before = c.points[0].prm[row.prm];
        const CV_POINT tangent = c.points[row.tangent];
        c.takeDragSnapshot();
        c.dragPoint(row.tangent, 0.9f, 0.9f, 400, 300, false, false, true, true);
        EXPECT_NEAR(c.points[0].prm[row.prm], before + row.change, 1e-6f);
        // The tangent itself stays where it was; only the segment parameter moves.
        expectPoint(c.points[row.tangent], tangent.x, tangent.y);
    }
}

TEST(CurveEdit, StepTangentSetsTheLevel)
{
    CV_CURVE c = threeMain();
    c.setSegType(0, CV_STEP);
    c.takeDragSnapshot();
    // Dragging tangent 2 of a step segment to y 0.51 snaps to 0.5 and sets both tangents, so the
    // segment reads 0.5.
    c.dragPoint(2, 0.3f, 0.51f, 400, 300, false, false, true, true);
    EXPECT_FLOAT_EQ(c.points[1].y, 0.5f) << "snapped to the Y grid";
    EXPECT_FLOAT_EQ(c.points[2].y, 0.5f);
    EXPECT_NEAR(c.valueAt(0.2, false), 0.5, 1e-7);
}

TEST(CurveEdit, LinkedTangentsStayOpposite)
{
    CV_CURVE c = threeMain();
    c.snapX = c.snapY = false;
    c.takeDragSnapshot();
    // Tangent 4 is dragged with linking on. Tangent 2, on the other side of main point 3, must
    // mirror it.
    c.dragPoint(4, 0.6f, 0.95f, 300, 300, true, false, true, true);
    const auto& m = c.points[3];
    const float ax = c.points[4].x - m.x, ay = c.points[4].y - m.y;
    const float bx = c.points[2].x - m.x, by = c.points[2].y - m.y;
    EXPECT_NEAR(ax * by - ay * bx, 0.0f, 1e-6f) << "collinear through the main point";
    EXPECT_LT(ax * bx + ay * by, 0.0f) << "on opposite sides";
    // The length is measured in the snapshot, from main point 3 at (0.5, 0.8).
    const float snapLength = std::hypot(c.dragSnapshot[2].x - 0.5f, c.dragSnapshot[2].y - 0.8f);
    EXPECT_NEAR(std::hypot(bx, by), snapLength, 1e-5f) << "the mirrored tangent keeps its length";
}

TEST(CurveEdit, DrawingSetsHeights)
{
    CV_CURVE corr = makeKind(curve_role::corr); // first main point at x = 0.2
    corr.drawValueAt(0.05f, 0.3f);
    EXPECT_FLOAT_EQ(corr.points[0].y, 0.3f) << "left of the first point edits the first segment";
    expectSound(corr);

    CV_CURVE step = threeMain();
    // Segment 1, from the main point at x 0.5 to the last one, is made a step. Drawing at x 0.7
    // sets both its tangents and so its level.
    step.setSegType(3, CV_STEP);
    step.drawValueAt(0.7f, 0.25f);
    EXPECT_FLOAT_EQ(step.points[4].y, 0.25f);
    EXPECT_FLOAT_EQ(step.points[5].y, 0.25f);
    EXPECT_NEAR(step.valueAt(0.9, false), 0.25, 1e-7);

    CV_CURVE lin = threeMain();
    lin.setSegType(0, CV_LINEAR);
    // On a linear segment, drawing moves the nearest main point. x 0.4 is 0.1 from the main point
    // at 0.5, and the requested 2.0 is clamped to 1.
    lin.drawValueAt(0.4f, 2.0f);
    EXPECT_FLOAT_EQ(lin.points[3].y, 1.0f) << "the nearest main point, clamped";
}

TEST(CurveEdit, WheelChangesTypeOrTangentLength)
{
    CV_CURVE c = threeMain();
    c.setSegType(0, CV_SAW);
    // Wheel on a tangent changes the type of its segment. Index 1 moves saw to triangle, and index
    // 2 of the same segment moves it back down.
    c.wheelAt(1, 1.0f);
    EXPECT_EQ(c.points[0].segType, CV_TRIANGLE) << "wheel up moves towards bezier2";
    c.wheelAt(2, -1.0f);
    EXPECT_EQ(c.points[0].segType, CV_SAW);

    CV_CURVE d = threeMain();
    const float before = std::hypot(d.points[4].x - d.points[3].x, d.points[4].y - d.points[3].y);
    // Wheel on main point 3 lengthens its outgoing tangent 4 by the wheel amount, 0.05.
    d.wheelAt(3, 0.05f);
    const float after = std::hypot(d.points[4].x - d.points[3].x, d.points[4].y - d.points[3].y);
    EXPECT_NEAR(after, before + 0.05f, 1e-5f);
}

TEST(CurveEdit, StretchesKeepOrderAndRefuseToCollapse)
{
    CV_CURVE c = threeMain();
    // Both stretches must keep the curve sound. A range of -1, -1 applies the stretch to the whole
    // curve, and -0.2 narrows it so its first point moves right past 0.1.
    c.stretchAroundPoint(0.1f, 3);
    expectSound(c);
    c.stretchRange(-0.2f, -1, -1);
    expectSound(c);
    EXPECT_GT(c.points[0].x, 0.1f) << "the whole curve narrowed";

    CV_CURVE narrow = threeMain();
    for (auto& p : narrow.points)
        p.x = 0.5f + (p.x - 0.5f) * 0.02f;
    narrow.refresh();
    const float width = narrow.points[6].x - narrow.points[0].x;
    narrow.stretchRange(-0.1f, -1, -1);
    EXPECT_FLOAT_EQ(narrow.points[6].x - narrow.points[0].x, width)
        << "below 0.05 it does not shrink";
}

TEST(CurveEdit, MoveSelectionShiftsAndMaps)
{
    CV_CURVE c = threeMain();
    c.snapX = false;
    c.takeDragSnapshot();
    // Moving only main point 3 by (0.1, -0.2) takes it from (0.5, 0.8) to (0.6, 0.6).
    c.moveSelection(3, 3, 0.1f, -0.2f, {}, {}, false, false);
    expectPoint(c.points[3], 0.6f, 0.6f);
    EXPECT_NEAR(c.points[2].x - c.points[3].x, c.dragSnapshot[2].x - c.dragSnapshot[3].x, 1e-6f)
        << "the tangent before keeps its offset";
    expectSound(c);

    CV_CURVE d = threeMain();
    d.takeDragSnapshot();
    // Squeeze the whole curve into the right half, y untouched.
    d.moveSelection(0, 6, 0.0f, 0.0f, CV_RECT{0.0f, 0.0f, 1.0f, 1.0f},
                    CV_RECT{0.5f, 0.0f, 0.5f, 1.0f}, true, false);
    // Mapping x from [0, 1] onto [0.5, 1] gives x' = 0.5 + 0.5 x, so 0 goes to 0.5 and 0.5 goes to
    // 0.75.
    EXPECT_FLOAT_EQ(d.points[0].x, 0.5f);
    EXPECT_FLOAT_EQ(d.points[3].x, 0.75f);
    EXPECT_FLOAT_EQ(d.points[3].y, 0.8f);
    expectSound(d);

    // A box without height still scales x, and one without width still scales y.
    struct Row
    {
        const char* name;
        CV_RECT from, to;
        bool mapX, mapY;
        float x3, y3;
    } rows[] = {
        {"flat box, x mapped",
         {0.0f, 0.5f, 1.0f, 0.0f},
         {0.5f, 0.5f, 0.5f, 0.0f},
         true,
         false,
         0.75f,
         0.8f},
        {"thin box, y mapped",
         {0.5f, 0.0f, 0.0f, 1.0f},
         {0.5f, 0.5f, 0.0f, 0.5f},
         false,
         true,
         0.5f,
         0.4f},
        {"flat box, y mapped: refused",
         {0.0f, 0.5f, 1.0f, 0.0f},
         {0.0f, 0.0f, 1.0f, 1.0f},
         false,
         true,
         0.5f,
         0.8f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CV_CURVE e = threeMain();
        e.snapX = e.snapY = false;
        e.takeDragSnapshot();
        e.moveSelection(0, 6, 0.0f, 0.0f, row.from, row.to, row.mapX, row.mapY);
        EXPECT_FLOAT_EQ(e.points[3].x, row.x3);
        EXPECT_FLOAT_EQ(e.points[3].y, row.y3);
        expectSound(e);
    }
}

TEST(CurveEdit, SolveBezierTFindsTheRootInTheUnitInterval)
{
    struct Row
    {
        const char* name;
        double x0, x1, x2, x3, target;
    } rows[] = {
        {"ease", 0.0, 0.25, 0.75, 1.0, 0.3},
        {"skewed", 0.1, 0.8, 0.85, 0.9, 0.5},
        {"thirds (degenerate cubic)", 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0, 0.6},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Subtracting the target from each control value makes the wanted t a root of the shifted
        // cubic.
        const double t = CV_CURVE::solveBezierT(row.x0 - row.target, row.x1 - row.target,
                                                row.x2 - row.target, row.x3 - row.target);
        const double u = 1.0 - t;
        // x is rebuilt from t in Bernstein form to check it against the target.
        const double x = u * u * u * row.x0 + 3 * u * u * t * row.x1 + 3 * u * t * t * row.x2 +
                         t * t * t * row.x3;
        ASSERT_GE(t, 0.0);
        ASSERT_LE(t, 1.0);
        // The degenerate case is perturbed by 1e-4 to stay solvable.
        EXPECT_NEAR(x, row.target, 2e-4);
    }
}

TEST(CurveEdit, RandomEditSequencesKeepTheCurveSound)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // There are 21 runs over all kinds, each with a fixed seed, so a failure replays the same
    // operations.
    for (int run = 0; run < 21; ++run)
    {
        const int kind = run % curve_role::count;
        std::mt19937 rng((unsigned)(1234 + run));
        SCOPED_TRACE(testing::Message() << "kind " << kind << " run " << run);
        CV_CURVE c = makeKind(kind);
        MOUSE_TRACKER mouse;
        c.dragState = &mouse;
        for (int step = 0; step < 300; ++step)
        {
            const int n = c.points.size();
            // The modulo keeps i below n even if the product rounds up to n.
            const int i = (int)(unit(rng) * (float)n) % n;
            mouse.dx = (int)(unit(rng) * 20.0f) - 10;
            mouse.dy = (int)(unit(rng) * 20.0f) - 10;
            mouse.horizontal = unit(rng) < 0.5f;
            mouse.vertical = !mouse.horizontal;
            // Operations run from 0 to 11, and the last two invert the curve.
            const int op = (int)(unit(rng) * 12.0f);
            // The curve before the operation is kept for the failure report.
            const CV_CURVE before = c;
            SCOPED_TRACE(testing::Message() << "operation " << op << " at " << i);
            switch (op)
            {
            case 0:
                c.insertPoint(unit(rng), unit(rng));
                break;
            case 1:
                c.deletePoint(CV_CURVE::mainPointIndex(i));
                break;
            case 2:
                c.setSegType(CV_CURVE::mainPointIndex(i), (int)(unit(rng) * 9.0f));
                break;
            case 3:
                c.takeDragSnapshot();
                // The drag target x runs from -0.1 to 1.1, beyond the curve's ends.
                c.dragPoint(i, unit(rng) * 1.2f - 0.1f, unit(rng), 500, 300, unit(rng) < 0.5f,
                            unit(rng) < 0.3f, true, true);
                break;
            case 4:
                c.drawValueAt(unit(rng), unit(rng));
                break;
            case 5:
                c.wheelAt(i, unit(rng) * 0.2f - 0.1f);
                break;
            case 6:
                c.stretchAroundPoint(unit(rng) * 0.2f - 0.1f, CV_CURVE::mainPointIndex(i));
                break;
            case 7:
                c.stretchRange(unit(rng) * 0.2f - 0.1f, -1, -1);
                break;
            case 8:
                c.takeDragSnapshot();
                // The selection end is kept at or below the last point.
                c.moveSelection(i, std::min(n - 1, i + 4), unit(rng) * 0.2f - 0.1f,
                                unit(rng) * 0.2f - 0.1f, {}, {}, false, false);
                break;
            case 9:
                // Doubling runs on only one in ten picks of this case.
                if (unit(rng) < 0.1f)
                    c.doubleSize();
                break;
            case 10:
                c.invertX();
                break;
            default:
                c.invertY();
                break;
            }
            SCOPED_TRACE(step);
            expectSound(c);
            // A failed ASSERT in expectSound only leaves the helper. This check turns its fatal
            // failure into a report of the starting curve and ends the test.
            if (::testing::Test::HasFatalFailure())
            {
                // The curve the failing operation started from, to replay it.
                juce::String text;
                for (int k = 0; k < before.points.size(); ++k)
                    text << k << ": " << before.points[k].x << " " << before.points[k].y << " type "
                         << before.points[k].segType << "\n";
                ADD_FAILURE() << "before the operation:\n" << text;
                return;
            }
        }
    }
}
