// Editing operations of CV_CURVE: segment shapes, insert/delete, drags with snapping, stretches,
// drawing and the whole-curve commands. All run on the message thread; each keeps the list in
// main, tangent, tangent order and, unless noted, ends with refresh().

#include "engine/curve.h"
#include "engine/cardano.h"
#include "basics/mouse_tracker.h"
#include "basics/numeric.h"
#include <cmath>

namespace
{
// Keeps v within lo..hi; NaN goes to lo. When the neighbours leave no room (lo > hi) the
// middle of the two is the only place that keeps the order.
float keepWithin(float v, float lo, float hi)
{
    // When the neighbours leave no room, for example lo 0.4 and hi 0.3, the result is 0.35.
    return lo > hi ? 0.5f * (lo + hi) : clampSafe(v, lo, hi);
}
} // namespace

// ---- helpers ----------------------------------------------------------------------------------

void CV_CURVE::snapValue(float& v, int divisions, float tolerance) const
{
    // Zero or negative divisions means no grid: the value is left as it is, and the division below
    // is never reached.
    if (divisions <= 0)
        return;
    // The nearest grid line, computed in double: with 4 divisions and v 0.27, round(1.08) is 1, so
    // s is 0.25; with a tolerance of 0.03, v snaps to 0.25.
    const float s = (float)std::round((double)divisions * v) / (float)divisions;
    if (std::abs(v - s) < tolerance)
        v = s;
}

// The tangent starts as a copy of the `from` point, so it carries all of that point's other
// fields; only x and y are set, on the straight line from `from` to `to` (0.5 is the midpoint).
void CV_CURVE::placeTangent(int tangentIndex, int from, int to, float fraction)
{
    const CV_POINT& a = points[from];
    const CV_POINT& b = points[to];
    CV_POINT t = a;
    t.x = a.x + fraction * (b.x - a.x);
    t.y = a.y + fraction * (b.y - a.y);
    points[tangentIndex] = t;
}

// The tangent placement the shape of the segment starting at main point m requires.
void CV_CURVE::applyRulesToSegment(int m)
{
    // A segment needs its end point at m+3, so the last main point has no segment here; callers
    // pass a main point index.
    if (m < 0 || m + 3 >= points.size())
        return;
    switch (points[m].segType)
    {
    case CV_BEZIER1:
    case CV_QUADRATIC:
        // Both tangents of these shapes sit at one position, so the second is a copy of the first.
        points[m + 2] = points[m + 1];
        break;
    case CV_LINEAR:
        // A linear segment ignores its tangents; both go to the midpoint of the chord.
        placeTangent(m + 1, m, m + 3, 0.5f);
        placeTangent(m + 2, m, m + 3, 0.5f);
        break;
    case CV_STEP:
        // Only x is centred; the tangent's y is the step level and is kept.
        points[m + 1].x = 0.5f * (points[m].x + points[m + 3].x);
        points[m + 2] = points[m + 1];
        break;
    case CV_SINUS:
    case CV_TRIANGLE:
    case CV_SAW:
    case CV_SQUARE:
        // Periodic shapes keep their tangents at a quarter and three quarters of the chord.
        placeTangent(m + 1, m, m + 3, 0.25f);
        placeTangent(m + 2, m, m + 3, 0.75f);
        break;
    default:
        break;
    }
}

// ---- shapes and tangents ----------------------------------------------------------------------

int CV_CURVE::getSegType(int i)
{
    // An invalid index returns 0 and leaves lastSegType as it was.
    if (!isValidIndex(i))
        return 0;
    // Any index maps to its owning main point, so a tangent reports the shape of its segment; the
    // answer is also cached in lastSegType.
    lastSegType = points[mainPointIndex(i)].segType;
    return lastSegType;
}

// Unlike applyRulesToSegment, only the first tangent is placed for linear and step shapes here.
void CV_CURVE::setSegType(int m, int type)
{
    if (!isValidIndex(m))
        return;
    m = mainPointIndex(m);
    // Out-of-range types are clamped, so -1 becomes 0.
    type = juce::jlimit(0, CV_SEG_TYPE_COUNT - 1, type);
    // An unchanged type returns early: tangents are not re-placed and no refresh happens.
    if (points[m].segType == type)
        return;
    points[m].segType = type;
    // On the last main point the type is stored, but there are no tangents to place.
    if (m + 3 < points.size())
    {
        if (type == CV_BEZIER1 || type == CV_QUADRATIC)
            points[m + 2] = points[m + 1];
        else if (type == CV_LINEAR || type == CV_STEP)
            placeTangent(m + 1, m, m + 3, 0.5f);
        else if (isPeriodicSegType(type))
        {
            placeTangent(m + 1, m, m + 3, 0.25f);
            placeTangent(m + 2, m, m + 3, 0.75f);
        }
    }
    refresh();
}

// Both tangents go to the chord midpoint; there is no refresh, so the caller must refresh
// (applySegmentRules does).
void CV_CURVE::resetTangents(int i)
{
    if (!isValidIndex(i))
        return;
    const int m = mainPointIndex(i);
    if (m + 3 >= points.size())
        return;
    placeTangent(m + 1, m, m + 3, 0.5f);
    placeTangent(m + 2, m, m + 3, 0.5f);
}

// Copies the pointX/pointY caches into the points, so both caches must hold at least points.size()
// entries; invert flips y (0.2 becomes 0.8).
void CV_CURVE::setPointsFromCache(bool invert)
{
    for (int i = 0; i < points.size(); ++i)
    {
        points[i].x = pointX[i];
        points[i].y = invert ? 1.0f - pointY[i] : pointY[i];
    }
}

// Walks every index. Main points take the level of an adjacent step, and each tangent gets its
// segment's placement rule, so one pass repairs the whole list after any structural edit.
void CV_CURVE::applySegmentRules()
{
    const int count = points.size();
    // The index of the last main point.
    const int last = mainPointIndex(count - 1);
    for (int j = 0; j < count; ++j)
    {
        const int m = mainPointIndex(j);
        if (isMainPoint(j))
        {
            // ownStep means the segment starting at j exists and is a step; prevStep means the
            // segment ending at j is a step.
            const bool ownStep = j + 3 < count && points[j].segType == CV_STEP;
            const bool prevStep = j >= 3 && points[j - 3].segType == CV_STEP;
            // The first point of a step takes the step's level. An inner point between two steps
            // takes the outgoing step's level. The last point takes the incoming step's level from
            // its first tangent at j-2.
            if (j == 0 && ownStep)
                points[j].y = points[j + 1].y;
            else if (j > 0 && j < last && ownStep && prevStep)
                points[j].y = points[j + 1].y;
            else if (j == last && j > 0 && prevStep)
                points[j].y = points[j - 2].y;
            continue;
        }
        // A tangent without a segment end is left alone.
        if (m + 3 >= count)
            continue;
        const int type = points[m].segType;
        // Most rules act once per segment, on its first tangent; the Bezier copy acts on the
        // second, so it copies the first tangent after the first tangent's own rules have run.
        const bool isT1 = j == m + 1;
        if (type == CV_LINEAR && isT1)
            resetTangents(m);
        else if (type == CV_STEP && isT1)
        {
            points[m + 1].x = 0.5f * (points[m].x + points[m + 3].x);
            points[m + 2] = points[m + 1];
        }
        else if ((type == CV_BEZIER1 || type == CV_QUADRATIC) && !isT1)
            points[m + 2] = points[m + 1];
        else if (isPeriodicSegType(type) && isT1)
        {
            placeTangent(m + 1, m, m + 3, 0.25f);
            placeTangent(m + 2, m, m + 3, 0.75f);
        }
    }
    refresh();
}

// ---- whole-curve commands ---------------------------------------------------------------------

void CV_CURVE::invertY()
{
    for (auto& p : points)
        p.y = 1.0f - p.y;
    refresh();
}

void CV_CURVE::invertX()
{
    const int count = points.size();
    // Reversing first keeps the list ascending after x is mirrored. With 7 points, 0↔6, 1↔5 and
    // 2↔4 swap, and the two tangents of each segment trade roles.
    for (int i = 0, j = count - 1; i < j; ++i, --j)
        std::swap(points[i], points[j]);
    for (auto& p : points)
        p.x = 1.0f - p.x;
    refresh();
}

void CV_CURVE::makeRandomSteps(int n)
{
    // n segments need 3n+1 points; n from 43 upward is refused, so the most is 42 segments, or 127
    // points.
    if (n < 1 || 3 * n - 127 >= 0)
        return;
    const int count = 3 * n + 1;
    points.resize(count);
    for (int j = 0; j < count; ++j)
    {
        // Every index, tangents included, gets an evenly spaced x: with n 2, j/6 gives 0, 1/6, ...
        // 1.
        pointX[j] = (float)j / (float)(3 * n);
        // Random levels kept between 0.01 and 0.99.
        pointY[j] = (float)clampSafe(nextCurveJitter(), 0.01, 0.99);
    }
    setPointsFromCache(false);
    for (int i = 0; i <= n; ++i)
    {
        const int m = 3 * i;
        // A segment that is already a step keeps its tangents, and so its random tangent level; a
        // newly set one gets the mean of its two ends.
        if (points[m].segType != CV_STEP)
        {
            points[m].segType = CV_STEP;
            if (m + 3 < count)
            {
                // The step level: the mean of the two main points, before they drop to 0.
                placeTangent(m + 1, m, m + 3, 0.5f);
                points[m + 2] = points[m + 1];
            }
        }
        // Every main point drops to 0, the last one included, so only the tangents carry the
        // levels.
        points[m].y = 0.0f;
    }
    // One refresh for the whole command: the tables are rebuilt once.
    refresh();
}

// Squeezes the curve into the left half and repeats it in the right half.
void CV_CURVE::doubleSize()
{
    const int n = points.size();
    if (n < 1)
        return;
    const float y0 = points[0].y;
    const float yLast = points[n - 1].y;
    // With equal end levels, the copy can start at the old last point, so only n-1 points are
    // added; n up to 63 gives at most 125.
    if (y0 == yLast)
    {
        if (2 * n > 126)
            return;
        for (auto& p : points)
            p.x *= 0.5f;
        // Starts at 1 because the halved last point, once the curve spans 0..1, sits at x 0.5 and
        // already serves as the copy's first point.
        for (int i = 1; i < n; ++i)
        {
            CV_POINT p = points[i];
            p.x += 0.5f;
            points.push_back(p);
        }
    }
    else
    {
        // Different ends need a joining segment: 2n+2 points, with n up to 62.
        if (2 * n >= 126)
            return;
        for (auto& p : points)
            p.x *= 0.5f;
        const float joinX = points[n - 1].x;
        // Both tangents of the joining segment sit at the join x and split the jump into thirds:
        // with yLast 0.9 and y0 0.0, t1 is 0.6 and t2 is 0.3.
        CV_POINT t1 = points[n - 1], t2 = points[n - 1];
        t1.x = t2.x = joinX;
        t1.y = yLast - 0.3333f * (yLast - y0);
        t2.y = y0 + 0.3333f * (yLast - y0);
        points.push_back(t1);
        points.push_back(t2);
        // All n points are copied, so the copy of point 0 ends the joining segment; when the curve
        // spans 0..1, it lands at x 0.5 too, giving a vertical joint.
        for (int i = 0; i < n; ++i)
        {
            CV_POINT p = points[i];
            p.x += 0.5f;
            points.push_back(p);
        }
    }
    refresh();
}

// There is no refresh here; every caller refreshes afterwards.
void CV_CURVE::clampPoints()
{
    for (auto& p : points)
    {
        p.x = clamp01(p.x);
        p.y = clamp01(p.y);
    }
}

// ---- insert and delete ------------------------------------------------------------------------

int CV_CURVE::insertPoint(float x, float y)
{
    const int count = points.size();
    // Refused (-1) when three more points would pass maxPoints, when the list is empty, or when a
    // coordinate is NaN or infinite.
    if (count + 3 > maxPoints || count < 1 || !std::isfinite(x) || !std::isfinite(y))
        return -1;
    const int last = count - 1;
    // On the last main point there is no segment to split.
    if (x == points[last].x)
        return -1;

    // The new main point has default fields, so any segment it starts takes the default shape.
    CV_POINT fresh;
    fresh.x = x;
    fresh.y = y;
    int result;

    // Past the end, a new segment is appended; its shape is the old last point's type. With old
    // (0.8, 0.2) and new (1.0, 0.6), t1 is (0.85, 0.3) and t2 is (0.95, 0.5).
    if (x > points[last].x)
    {
        const CV_POINT old = points[last];
        CV_POINT t1 = old, t2;
        t1.x = 0.75f * old.x + 0.25f * x;
        t1.y = 0.75f * old.y + 0.25f * y;
        t2.x = 0.25f * old.x + 0.75f * x;
        t2.y = 0.25f * old.y + 0.75f * y;
        points.push_back(t1);
        points.push_back(t2);
        points.push_back(fresh);
        // Indices count and count+1 are the tangents, and count+2 is the new point.
        result = count + 2;
    }
    else if (x < points[0].x)
    {
        // Inserted at 0 in reverse, so the list starts fresh, t1, t2, old first; t1 lies three
        // quarters of the way toward the new point.
        const CV_POINT first = points[0];
        CV_POINT t1, t2 = first;
        t1.x = 0.25f * first.x + 0.75f * x;
        t1.y = 0.25f * first.y + 0.75f * y;
        t2.x = 0.75f * first.x + 0.25f * x;
        t2.y = 0.75f * first.y + 0.25f * y;
        points.insert(0, t2);
        points.insert(0, t1);
        points.insert(0, fresh);
        result = 0;
    }
    else
    {
        // Finds the segment whose end is the first main point right of x; because x lies before
        // the last main point here, one is always found.
        int k = 0;
        const int n = numMainPoints();
        for (int j = 1; j < n; ++j)
            if (points[3 * j].x > x)
            {
                k = j - 1;
                break;
            }
        const int s = 3 * k, e = s + 3;
        const CV_POINT start = points[s], end = points[e];
        // A first tangent right of the new point is pulled back to a quarter of the way from start
        // to x, so it stays in the left half: with start 0.2 and x 0.4, it goes to 0.25.
        if (points[s + 1].x > x)
        {
            CV_POINT t = start;
            t.x = 0.75f * start.x + 0.25f * x;
            t.y = 0.75f * start.y + 0.25f * y;
            points[s + 1] = t;
        }
        // Likewise, a second tangent left of x is pulled to a quarter of the way from end to x.
        if (points[s + 2].x < x)
        {
            CV_POINT t = end;
            t.x = 0.75f * end.x + 0.25f * x;
            t.y = 0.75f * end.y + 0.25f * y;
            points[s + 2] = t;
        }
        CV_POINT closeFirst = start, openSecond = start;
        closeFirst.x = 0.25f * start.x + 0.75f * x;
        closeFirst.y = 0.25f * start.y + 0.75f * y;
        openSecond.x = 0.25f * end.x + 0.75f * x;
        openSecond.y = 0.25f * end.y + 0.75f * y;
        // Three inserts at s+2 in reverse give s, old t1, closeFirst, fresh, openSecond, old t2,
        // end: the left half keeps start's shape, and the right half takes fresh's default shape.
        points.insert(s + 2, openSecond);
        points.insert(s + 2, fresh);
        points.insert(s + 2, closeFirst);
        result = s + 3;
    }
    applySegmentRules();
    return result;
}

void CV_CURVE::deletePoint(int m)
{
    const int count = points.size();
    // At least three main points are needed, so one segment always remains.
    if (m < 0 || m >= count || !isMainPoint(m) || numMainPoints() < 3)
        return;
    // Removing point 0 drops its outgoing tangents, and removing the last point drops its incoming
    // ones. An inner point goes with its incoming second tangent and its outgoing first tangent,
    // so the merged segment keeps the previous start's shape and its outer tangents.
    if (m == 0)
        points.erase(0, 3);
    else if (m == count - 1)
        points.erase(m - 2, 3);
    else
        points.erase(m - 1, 3);
    applySegmentRules();
}

// ---- stretches --------------------------------------------------------------------------------

namespace
{
// Maps x from [b, c] onto [nb, nc]; a zero-width source keeps x.
float mapSpan(float x, float b, float c, float nb, float nc)
{
    // With b 0.2, c 0.4, nb 0.1 and nc 0.4, x 0.3 maps to 0.1 + 0.1 × 0.3 / 0.2 = 0.25. Points
    // outside [b, c] are extrapolated along the same line.
    return c - b != 0.0f ? nb + (x - b) * (nc - nb) / (c - b) : x;
}
} // namespace

// After a stretch of points lo..hi: each stays `gap` from its neighbours where there is room,
// and the list never loses its order (a strong squeeze could otherwise fold it over).
void CV_CURVE::keepOrder(int lo, int hi, float gap)
{
    const int count = points.size();
    lo = std::max(0, lo);
    hi = std::min(count - 1, hi);
    // The forward pass pushes each point at least `gap` right of its left neighbour; point lo-1,
    // outside the range, acts as a fixed bound.
    for (int i = std::max(1, lo); i <= hi; ++i)
        points[i].x = std::max(points[i].x, points[i - 1].x + gap);
    // The backward pass pulls each point at least `gap` left of its right neighbour, starting from
    // count-2 because the last point has no right neighbour.
    for (int i = std::min(count - 2, hi); i >= lo; --i)
        points[i].x = std::min(points[i].x, points[i + 1].x - gap);
    // Where the two passes conflicted (no room for the gaps), this gapless pass restores plain
    // order.
    for (int i = std::max(1, lo); i <= hi; ++i)
        points[i].x = std::max(points[i].x, points[i - 1].x);
}

void CV_CURVE::stretchAroundPoint(float dx, int m)
{
    const int count = points.size();
    if (!isValidIndex(m) || !isMainPoint(m) || !std::isfinite(dx))
        return;
    // b is the previous main point (or 0), c this one, and d the next one (or 1).
    const float b = m >= 3 ? points[m - 3].x : 0.0f;
    const float c = points[m].x;
    const float d = m + 3 < count ? points[m + 3].x : 1.0f;
    // Squeezing is refused once the two segments together are narrower than 0.05.
    if (d - b < 0.05f && dx < 0.0f)
        return;
    // The left side maps [b, c] onto [b-dx, c], and the right side [c, d] onto [c, d+dx], so a
    // positive dx widens both outward; indices m±4 are extrapolated by the same map.
    for (int i = std::max(0, m - 4); i <= m - 1; ++i)
        points[i].x = mapSpan(points[i].x, b, c, b - dx, c);
    for (int i = m + 1; i <= std::min(count - 1, m + 4); ++i)
        points[i].x = mapSpan(points[i].x, c, d, c, d + dx);
    // The maps can fold points over or push them past 0..1; order and clamping repair both.
    keepOrder(m - 4, m + 4, 0.01f);
    clampPoints();
    refresh();
}

void CV_CURVE::stretchRange(float dx, int first, int end)
{
    const int count = points.size();
    if (count < 2 || !std::isfinite(dx))
        return;
    float limit = 0.01f;
    // -1, -1 means the whole curve, with a larger minimum width of 0.05; otherwise `end` is one
    // past the last point of the range.
    if (first == -1 && end == -1)
    {
        first = 0;
        end = count;
        limit = 0.05f;
    }
    if (first < 0 || end > count || end - first < 1)
        return;
    const float b = points[first].x;
    const float c = points[end - 1].x;
    if (c - b < limit && dx < 0.0f)
        return;
    // One neighbour on each side, including point `end`, is mapped too.
    const int lo = std::max(0, first - 1), hi = std::min(count - 1, end);
    for (int i = lo; i <= hi; ++i)
        points[i].x = mapSpan(points[i].x, b, c, b - dx, c + dx);
    keepOrder(lo, hi, 0.01f);
    clampPoints();
    refresh();
}

// ---- drawing and wheel ------------------------------------------------------------------------

void CV_CURVE::drawValueAt(float x, float y)
{
    const int count = points.size();
    if (count < 1 || !std::isfinite(x))
        return;
    y = clamp01(y);
    // The segment under x; left of the first main point that is the first segment.
    int c = 0;
    // c is the last main point at or left of x, or 0 if there is none.
    for (int m = 0; m < count; m += 3)
        if (points[m].x <= x)
            c = m;
    const int type = points[c].segType;
    const bool hasSegment = c + 3 < count;

    // Stride 3 visits main points only, and stride 1 visits every point; point 0 is always the
    // starting candidate.
    auto nearest = [&](int stride)
    {
        int best = 0;
        float bestDistance = std::abs(points[0].x - x);
        for (int i = stride; i < count; i += stride)
        {
            const float dist = std::abs(points[i].x - x);
            if (dist <= bestDistance) // of equal distances, the later point
            {
                best = i;
                bestDistance = dist;
            }
        }
        return best;
    };

    // On a step, drawing sets the level carried by both tangents.
    if (hasSegment && type == CV_STEP)
    {
        points[c + 1].y = y;
        points[c + 2].y = y;
    }
    else if (type == CV_LINEAR || isPeriodicSegType(type))
        points[nearest(3)].y = y;
    else
    {
        // Otherwise the nearest point of any kind takes the value; a second tangent of a
        // coinciding-tangent or linear segment drags the first along.
        const int i = nearest(1);
        points[i].y = y;
        if (isSecondTangent(i))
        {
            const int owner = i - 2;
            const int ownerType = points[owner].segType;
            if (ownerType == CV_BEZIER1 || ownerType == CV_QUADRATIC || ownerType == CV_LINEAR)
                points[i - 1].y = y;
        }
    }
    // The shape rules then re-place the tangents (for example, linear ones back to the midpoint)
    // and refresh.
    applySegmentRules();
}

void CV_CURVE::wheelAt(int i, float delta)
{
    const int count = points.size();
    if (!isValidIndex(i) || !std::isfinite(delta))
        return;
    // On a tangent, the wheel cycles the segment's shape: a positive delta moves to the previous
    // type, clamped at both ends, and setSegType refreshes.
    if (isTangent(i))
    {
        const int m = mainPointIndex(i);
        const int sign = delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);
        setSegType(m, juce::jlimit(0, CV_SEG_TYPE_COUNT - 1, points[m].segType - sign));
        return;
    }
    // Moves tangent t by delta along the line from main point i to t, lengthening or shortening
    // it; x stays within lo..hi, y is not clamped, and a zero-length tangent has no direction and
    // stays.
    auto moveAlong = [&](int t, float lo, float hi)
    {
        const float vx = points[t].x - points[i].x, vy = points[t].y - points[i].y;
        const float len = std::sqrt(vx * vx + vy * vy);
        if (len <= 0.0f)
            return;
        points[t].x = keepWithin(points[t].x + delta * vx / len, lo, hi);
        points[t].y += delta * vy / len;
    };
    // The outgoing tangent stays inside this segment, and the incoming one stays inside the
    // previous segment.
    if (i + 3 < count)
        moveAlong(i + 1, points[i].x + 0.01f, points[i + 3].x - 0.01f);
    if (i >= 3)
        moveAlong(i - 1, points[i - 3].x + 0.01f, points[i].x - 0.01f);
    refresh();
}

// ---- drags ------------------------------------------------------------------------------------

void CV_CURVE::dragTangentOfPeriodic(int i)
{
    const int m = mainPointIndex(i);
    // Mouse deltas come from dragState; without it, nothing changes.
    const int dx = dragState != nullptr ? dragState->dx : 0;
    const int dy = dragState != nullptr ? dragState->dy : 0;
    const bool vertical = dragState != nullptr && dragState->vertical;
    const bool horizontal = dragState != nullptr && dragState->horizontal;
    float* prm = points[m].prm;
    // The first tangent holds the amplitude and the fade-in, the second the cycles and the
    // fade-out: a vertical motion edits the former of each pair, a horizontal one the latter.
    const bool onT1 = isFirstTangent(i);
    const int verticalPrm = onT1 ? seg_prm::amplitude : seg_prm::cycles;
    const int horizontalPrm = onT1 ? seg_prm::fadeInEnd : seg_prm::fadeOutStart;
    // Moving up (negative dy) raises the value: dy -40 adds 0.1, and dx 20 adds 0.1 to the
    // horizontal parameter.
    if (vertical)
        prm[verticalPrm] = clamp01(prm[verticalPrm] - (float)dy * 0.0025f);
    else if (horizontal)
        prm[horizontalPrm] = clamp01(prm[horizontalPrm] + (float)dx * 0.005f);
}

void CV_CURVE::dragPoint(int i, float x, float y, int width, int height, bool link, bool fine,
                         bool moveX, bool moveY)
{
    const int count = points.size();
    if (!isValidIndex(i) || count < 2)
        return;
    // The snapshot is taken on the first call of a drag; the later steps measure offsets from it,
    // so repeated calls do not accumulate.
    if (dragSnapshot.size() != count)
        takeDragSnapshot();
    const int m = mainPointIndex(i);
    const bool tangent = isTangent(i);
    // The last main point has no segment and is treated as a free Bezier point.
    const int type = m + 3 < count ? points[m].segType : CV_BEZIER2;

    // 1. The candidate position.
    if (fine)
    {
        // Fine mode ignores x and y and steps from the current position by the mouse delta: dx 20
        // gives +0.01. y is subtracted because screen y grows downward.
        const float mdx = dragState != nullptr ? (float)dragState->dx : 0.0f;
        const float mdy = dragState != nullptr ? (float)dragState->dy : 0.0f;
        x = points[i].x + mdx * 0.0005f;
        y = points[i].y - mdy * 0.0005f;
    }
    if (!std::isfinite(x) || !std::isfinite(y))
        return;

    // 2.-4. Tangents of linear, step and periodic segments each have their own meaning.
    if (tangent && type == CV_LINEAR)
        return dragLinearTangent(i, x, y, width, height);
    if (tangent && type == CV_STEP)
        return dragStepTangent(i, x, y, width, height, link);
    // A periodic tangent never moves; the drag edits its segment's parameters.
    if (tangent && isPeriodicSegType(type))
    {
        dragTangentOfPeriodic(i);
        refresh();
        return;
    }

    constrainDrag(i, fine, moveX, moveY, x, y);
    // The screen aspect, used so that mirrored tangents look opposite on screen; it is 1 when the
    // size is unknown.
    const float ratio = (width > 0 && height > 0) ? (float)width / (float)height : 1.0f;
    if (isFirstTangent(i))
        placeFirstTangent(i, x, y, link, ratio);
    else if (isSecondTangent(i))
        placeSecondTangent(i, x, y, link, ratio);
    else
        moveMainPoint(m, x, y);

    // 9. Every point back inside the unit square, then the refresh chain.
    clampPoints();
    refresh();
}

// 2. A tangent of a linear segment carries both main points.
void CV_CURVE::dragLinearTangent(int i, float x, float y, int width, int height)
{
    // Both ends move by the tangent's offset from its snapshot, each through dragPoint as a linked
    // main point drag, so neighbouring tangents and gaps are handled there.
    const int m = mainPointIndex(i);
    const float ddx = x - dragSnapshot[i].x, ddy = y - dragSnapshot[i].y;
    // The leading point moves first so the trailing one is not held by its old position.
    const int order[2] = {ddx > 0.0f ? m + 3 : m, ddx > 0.0f ? m : m + 3};
    for (int p : order)
        dragPoint(p, dragSnapshot[p].x + ddx, dragSnapshot[p].y + ddy, width, height, true, false,
                  true, true);
}

// 3. A tangent of a step segment sets the step level (and moves the segment sideways).
void CV_CURVE::dragStepTangent(int i, float x, float y, int width, int height, bool link)
{
    const int m = mainPointIndex(i);
    // A horizontal drag moves the whole step sideways; the level is then set from y in any case.
    if (dragState != nullptr && dragState->horizontal)
    {
        const float ddx = x - dragSnapshot[i].x;
        const int order[2] = {ddx > 0.0f ? m + 3 : m, ddx > 0.0f ? m : m + 3};
        for (int p : order)
            dragPoint(p, dragSnapshot[p].x + ddx, dragSnapshot[p].y, width, height, link, false,
                      true, true);
    }
    float level = y;
    if (snapY)
        snapValue(level, yGrid, snapToleranceY);
    level = clamp01(level);
    points[m + 1].y = level;
    points[m + 2].y = level;
    refresh();
}

// 5. Axes, clamping and snapping.
void CV_CURVE::constrainDrag(int i, bool fine, bool moveX, bool moveY, float& x, float& y) const
{
    // A locked axis keeps the current position.
    if (!moveX)
        x = points[i].x;
    if (!moveY)
        y = points[i].y;
    x = clamp01(x);
    y = clamp01(y);
    if (fine)
        return;
    // x snaps only on main points, and y snaps on every point; fine mode never snaps.
    if (isMainPoint(i) && snapX)
        snapValue(x, xGrid, snapToleranceX);
    if (snapY)
        snapValue(y, yGrid, snapToleranceY);
    // On a transfer curve, points close to the diagonal snap onto y = x.
    if (isTransferCurve() && std::abs(y - x) < snapToleranceY)
        y = x;
}

// Turns the tangent `other` to point straight away from main point `pivot`, opposite to the
// tangent just placed at index `placed`, keeping its snapshot length in screen proportions
// (ratio: width over height).
void CV_CURVE::mirrorTangent(int other, int pivot, int placed, float ratio)
{
    // x is scaled by the aspect, so direction and length are measured as they appear on screen,
    // then scaled back.
    const float vx = (points[placed].x - points[pivot].x) * ratio;
    const float vy = points[placed].y - points[pivot].y;
    const float len = std::sqrt(vx * vx + vy * vy);
    // A tangent lying on its pivot has no direction, and the other tangent is left as is.
    if (len <= 0.0f)
        return;
    const float sx = (dragSnapshot[other].x - dragSnapshot[pivot].x) * ratio;
    const float sy = dragSnapshot[other].y - dragSnapshot[pivot].y;
    const float keep = std::sqrt(sx * sx + sy * sy);
    points[other].x = points[pivot].x - vx / len * keep / ratio;
    points[other].y = clamp01(points[pivot].y - vy / len * keep);
}

// 6. Tangent 1, mirrored onto the previous segment's tangent 2 when linked.
void CV_CURVE::placeFirstTangent(int i, float x, float y, bool link, float ratio)
{
    const int m = mainPointIndex(i);
    const int type = points[m].segType;
    // The tangent's x stays inside its segment, tangentGap from each end.
    points[i].x = keepWithin(x, points[m].x + tangentGap, points[m + 3].x - tangentGap);
    points[i].y = y;
    // Mirroring happens only when both segments meeting at m are free Bezier curves.
    if (link && m >= 3 && type == CV_BEZIER2 && points[m - 3].segType == CV_BEZIER2)
    {
        mirrorTangent(m - 1, m, i, ratio);
        points[m - 1].x = keepWithin(points[m - 1].x, points[m - 3].x + tangentGap, points[m].x);
    }
    if (type == CV_BEZIER1)
        points[m + 2] = points[m + 1];
    else if (type == CV_STEP)
    {
        // A step tangent stays centred in x; its y becomes the level, and an inner point between
        // two steps follows it.
        points[m + 1].x = 0.5f * (points[m].x + points[m + 3].x);
        points[m + 2] = points[m + 1];
        if (m >= 3 && points[m - 3].segType == CV_STEP)
            points[m].y = points[m + 1].y;
    }
}

// 7. Tangent 2, mirrored onto the next segment's tangent 1 when linked.
void CV_CURVE::placeSecondTangent(int i, float x, float y, bool link, float ratio)
{
    const int m = mainPointIndex(i);
    const int type = points[m].segType;
    const int count = points.size();
    // tangentGap keeps the tangent strictly inside the segment.
    points[i].x = keepWithin(x, points[m].x + tangentGap, points[m + 3].x - tangentGap);
    points[i].y = y;
    const int next = m + 3;
    // The mirror goes forward onto the next segment's first tangent, under the same
    // both-free-Bezier condition.
    if (link && next + 3 < count && type == CV_BEZIER2 && points[next].segType == CV_BEZIER2)
    {
        mirrorTangent(next + 1, next, i, ratio);
        points[next + 1].x =
            keepWithin(points[next + 1].x, points[next].x, points[next + 3].x - tangentGap);
    }
    if (type == CV_BEZIER1)
        points[m + 1] = points[m + 2];
}

// 8. A main point, with its neighbouring tangents.
void CV_CURVE::moveMainPoint(int m, float x, float y)
{
    const int count = points.size();
    const bool hasNext = m + 3 < count, hasPrev = m >= 3;
    // A main point stays mainPointGap from its neighbours, and at 0 or 1 when it has none.
    const float lo = hasPrev ? points[m - 3].x + mainPointGap : 0.0f;
    const float hi = hasNext ? points[m + 3].x - mainPointGap : 1.0f;
    points[m].x = keepWithin(x, lo, hi);
    points[m].y = y;
    // Offsets are measured from the snapshot, so the tangents keep their snapshot positions
    // relative to the point.
    const float mx = points[m].x - dragSnapshot[m].x, my = points[m].y - dragSnapshot[m].y;
    if (hasNext)
    {
        CV_POINT& t1 = points[m + 1];
        t1.x = keepWithin(dragSnapshot[m + 1].x + mx, points[m].x + tangentGap,
                          points[m + 3].x - tangentGap);
        // A step's level is not carried by the main point.
        if (points[m].segType != CV_STEP)
            t1.y = dragSnapshot[m + 1].y + my;
        // The far tangent of the outgoing segment only gets pushed right when the point crowds it;
        // its y is kept.
        points[m + 2].x = keepWithin(std::max(dragSnapshot[m + 2].x, points[m].x + tangentGap),
                                     points[m].x + tangentGap, points[m + 3].x - tangentGap);
    }
    if (hasPrev)
    {
        CV_POINT& t2 = points[m - 1];
        t2.x = keepWithin(dragSnapshot[m - 1].x + mx, points[m - 3].x + tangentGap,
                          points[m].x - tangentGap);
        t2.y = dragSnapshot[m - 1].y + my;
        // Likewise, the incoming segment's first tangent only gets pushed left.
        points[m - 2].x = keepWithin(std::min(dragSnapshot[m - 2].x, points[m].x - tangentGap),
                                     points[m - 3].x + tangentGap, points[m].x - tangentGap);
    }
    if (hasNext)
    {
        if (points[m].segType == CV_BEZIER1)
            points[m + 2] = points[m + 1];
        else
            applyRulesToSegment(m);
        // The first step's level follows the first point.
        if (m == 0 && points[m].segType == CV_STEP)
        {
            points[m + 1].y = points[m].y;
            points[m + 2].y = points[m].y;
        }
    }
    if (hasPrev)
    {
        if (points[m - 3].segType == CV_BEZIER1)
            points[m - 2] = points[m - 1];
        else
            applyRulesToSegment(m - 3);
    }
}

void CV_CURVE::moveSelection(int first, int last, float dx, float dy, CV_RECT from, CV_RECT to,
                             bool mapX, bool mapY)
{
    const int count = points.size();
    first = std::max(0, first);
    last = std::min(count - 1, last);
    if (first > last)
        return;
    if (dragSnapshot.size() != count)
        takeDragSnapshot();
    // Two modes: offset by dx, dy, or mapping the box `from` onto `to`. The y mapping works on
    // 1-y, which is y measured downward.
    const bool mapping = mapX || mapY;
    // Only a mapped axis divides by its extent: a box flat in the other axis still scales.
    if ((mapX && from.width == 0.0f) || (mapY && from.height == 0.0f))
        return;

    for (int i = first; i <= last; ++i)
    {
        const float sx = dragSnapshot[i].x, sy = dragSnapshot[i].y;
        float nx, ny;
        if (mapping)
        {
            // With from.x 0.2, from.width 0.4, to.x 0.1 and to.width 0.8, sx 0.4 maps to 0.1 + 0.8
            // × 0.5 = 0.5.
            nx = mapX ? to.x + to.width * (sx - from.x) / from.width : sx;
            ny = mapY ? 1.0f - (to.y + to.height * ((1.0f - sy) - from.y) / from.height) : sy;
        }
        else
        {
            nx = sx + dx;
            ny = sy + dy;
            if (isMainPoint(i) && snapX)
                snapValue(nx, xGrid, snapToleranceX);
        }
        // An axis with no motion and no mapping is left untouched, so x snapping does nothing
        // while dx is 0.
        if (dy != 0.0f || mapY)
            points[i].y = clamp01(ny);
        if (dx != 0.0f || mapX)
            points[i].x = clamp01(nx);
    }

    if (dx != 0.0f || mapX)
    {
        // Keep the order: main points apart by mainPointGap, between the unmoved ones outside
        // the range; then tangents inside their segments. firstMain is the first main point at
        // or after `first`.
        const int firstMain = mainPointIndex(first + 2);
        const int lastMain = mainPointIndex(last);
        // The same three passes as keepOrder, but over main points only and with mainPointGap.
        for (int m = std::max(3, firstMain); m <= lastMain; m += 3)
            points[m].x = std::max(points[m].x, points[m - 3].x + mainPointGap);
        for (int m = std::min(count - 4, lastMain); m >= firstMain; m -= 3)
            points[m].x = std::min(points[m].x, points[m + 3].x - mainPointGap);
        for (int m = std::max(3, firstMain); m <= lastMain; m += 3)
            points[m].x = std::max(points[m].x, points[m - 3].x);
        // Tangents just outside the range follow a moved end point by their snapshot offset.
        if (isMainPoint(first) && first >= 3)
            points[first - 1].x =
                dragSnapshot[first - 1].x + (points[first].x - dragSnapshot[first].x);
        if (isMainPoint(last) && last + 3 < count)
            points[last + 1].x = dragSnapshot[last + 1].x + (points[last].x - dragSnapshot[last].x);
        // Every tangent from one before to one after the range is pulled back inside its segment,
        // tangentGap from each end.
        for (int i = std::max(1, first - 1); i <= std::min(count - 2, last + 1); ++i)
            if (isTangent(i))
            {
                const int m = mainPointIndex(i);
                points[i].x =
                    keepWithin(points[i].x, points[m].x + tangentGap, points[m + 3].x - tangentGap);
            }
        clampPoints();
    }
    // The shape rules re-place the tangents and refresh.
    applySegmentRules();
}

// ---- Bezier root for the editor ---------------------------------------------------------------

double CV_CURVE::solveBezierT(double a, double b, double c, double d)
{
    double e = 3.0 * b - a - 3.0 * c + d;
    // A near-zero e is nudged, along with a, so CARDANO_CUBIC never gets a vanishing coefficient.
    if (std::abs(e) < 1e-4)
    {
        e -= 1e-4;
        a += 1e-4;
    }
    const CARDANO_CUBIC cubic(a, b, c, e);
    auto inUnit = [](double t) { return t >= 0.0 && t <= 1.0; };

    // A positive delta returns the one root from realRoot, without checking it against 0..1.
    if (cubic.delta > 0.0)
        return cubic.realRoot([](double v) { return std::cbrt(v); });
    // A negative delta gives three trigonometric roots; the first inside 0..1 wins, or 1.0 when
    // there is none.
    if (cubic.delta < 0.0)
    {
        const double radius = cubic.trigRadius();
        const double angle = cubic.trigAngle(radius);
        const double m = 2.0 * std::cbrt(radius);
        for (int k = 0; k < 3; ++k)
        {
            const double t = cubic.trigRoot(m, angle, k);
            if (inUnit(t))
                return t;
        }
        return 1.0;
    }
    // A zero delta gives the repeated-root case: tA is tried first, then tB, then 1.0.
    const double u = std::cbrt(-cubic.h);
    const double tA = cubic.repeatedRootA(u), tB = cubic.repeatedRootB(u);
    if (inUnit(tA))
        return tA;
    return inUnit(tB) ? tB : 1.0;
}
