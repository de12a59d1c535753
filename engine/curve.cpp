#include "engine/curve.h"
#include "engine/cardano.h"
#include "basics/keys.h"
#include "basics/numeric.h"
#include "basics/state_io.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

const std::array<const char*, CV_SEG_TYPE_COUNT> CV_CURVE::segTypeNames = {
    "bezier2", "bezier1", "quadratic", "linear", "sinus", "triangle", "saw", "square", "step"};

double nextCurveJitter()
{
    // juce::Random's generator (seed 1) stepped on one process-wide atomic state: no
    // thread-local storage, which a dlopen'ed plug-in may allocate lazily on the audio thread.
    static std::atomic<uint64_t> state{1};
    uint64_t seed = state.load(std::memory_order_relaxed);
    uint64_t next;
    do
        next = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
    while (!state.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    return (double)(uint32_t)(next >> 16) / 4294967296.0;
}

namespace
{
float floatBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
} // namespace

double fastCubeRoot(double v)
{
    const float f = (float)v;
    uint32_t i;
    std::memcpy(&i, &f, sizeof i);
    const float m = floatBits((i & 0x7FFFFFu) | 0x3F000000u);
    const float l =
        (float)i * 1.1920929e-7f - 124.22552f - 1.4980303f * m - 1.72588f / (m + 0.35208872f);
    const float p = (float)((double)(l * 0.6931472f) * 0.33333333) * 1.442695f;
    const float a = p < 0.0f ? 1.0f : 0.0f;
    const float c = p < -126.0f ? -126.0f : p;
    const int w = (int)c;
    const float z = c - (float)w + a;
    const float scaled =
        (c + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z) * 8388608.0f;
    // Through int64 so that no input can make the conversion overflow.
    const auto bits = (uint32_t)(int64_t)scaled;
    return (double)floatBits(bits);
}

// ---------------------------------------------------------------------------------------------

CV_CURVE::CV_CURVE()
{
    initDefault();
}

CV_CURVE::CV_CURVE(const CV_CURVE& other) : CV_CURVE_SHAPE()
{
    kind = other.kind;
    copyContentFrom(other);
}

CV_CURVE& CV_CURVE::operator=(const CV_CURVE& other)
{
    if (this != &other)
        copyContentFrom(other);
    return *this;
}

void CV_CURVE::copyContentFrom(const CV_CURVE& other)
{
    lastSegType = other.lastSegType;
    snapX = other.snapX;
    snapY = other.snapY;
    xGrid = other.xGrid;
    yGrid = other.yGrid;
    snapToleranceX = other.snapToleranceX;
    snapToleranceY = other.snapToleranceY;
    peakX = other.peakX;
    peakValue = other.peakValue;
    isOn.store(other.isOn.load(std::memory_order_relaxed), std::memory_order_relaxed);
    dryWet.store(other.dryWet.load(std::memory_order_relaxed), std::memory_order_relaxed);
    tangentGap = other.tangentGap;
    mainPointGap = other.mainPointGap;
    points.assign(other.points);
    dragSnapshot.assign(other.dragSnapshot);
    // The caches are rebuilt from the copied points rather than copied, so they always match;
    // a transfer curve also takes its own peak, since the source may be of another kind.
    updateCaches();
}

float CV_CURVE::effectiveAmount() const
{
    return appliedDryWet(*this, modAmount.load(std::memory_order_relaxed));
}

// ---- default shapes ---------------------------------------------------------------------------

namespace
{
template <size_t N>
void setShape(CV_POINT_LIST<CV_CURVE::maxPoints>& points, const float (&xy)[N][2])
{
    points.clear();
    for (const auto& p : xy)
    {
        CV_POINT pt;
        pt.x = p[0];
        pt.y = p[1];
        points.push_back(pt);
    }
}
} // namespace

void CV_CURVE::initDefault()
{
    if (kind == curve_role::corr)
        initCorrelation();
    else if (curve_role::isTransfer(kind))
        initDiagonal();
    else if (curve_role::isLfo(kind))
        initLfoShape();
    else
        initFlat();
}

void CV_CURVE::initFlat()
{
    static const float xy[][2] = {{0.0f, 0.5f},  {0.25f, 0.5f}, {0.33f, 0.5f}, {0.5f, 0.5f},
                                  {0.66f, 0.5f}, {0.75f, 0.5f}, {1.0f, 0.5f}};
    setShape(points, xy);
    refresh();
}

void CV_CURVE::initCorrelation()
{
    static const float xy[][2] = {{0.2f, 1.0f}, {0.3f, 1.0f}, {0.25f, 0.0f}, {0.4f, 0.0f}};
    setShape(points, xy);
    refresh();
}

void CV_CURVE::initDiagonal()
{
    static const float xy[][2] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {1.0f, 1.0f}};
    setShape(points, xy);
    refresh();
}

void CV_CURVE::initLfoShape()
{
    static const float xy[][2] = {{0.125f, 0.0f}, {0.3f, 0.0f},  {0.33f, 1.0f}, {0.5f, 1.0f},
                                  {0.6f, 1.0f},   {0.75f, 1.0f}, {0.95f, 1.0f}, {0.97f, 1.0f},
                                  {0.98f, 0.0f},  {1.0f, 0.0f}};
    setShape(points, xy);
    refresh();
}

// ---- refresh chain ----------------------------------------------------------------------------

void CV_CURVE::refresh()
{
    updateCaches();
    if (onChange)
        onChange();
}

void CV_CURVE::updateCaches()
{
    // The dynamics and the shaper hear their curves through the origin. Pinned here, where the
    // curve changes, the coefficient record of segment 0 and the peak describe the curve that
    // is heard, and the audio thread's own pin finds nothing left to write. A point already in
    // place is only read, as the audio thread reads it.
    if (isTransferCurve() && !points.empty() && (points[0].x != 0.0f || points[0].y != 0.0f))
    {
        points[0].x = 0.0f;
        points[0].y = 0.0f;
    }
    computeBezierCoeffs();
    cachePoints();
    if (isTransferCurve())
        findPeak();
    publishShape();
}

void CV_CURVE::publishShape()
{
    // The writer's own last store: it is the only one to change the index.
    const int published = publishedCopy.load(std::memory_order_relaxed);
    int target = -1;
    for (int i = 0; i < numShapeCopies && target < 0; ++i)
        if (i != published && copyPins[i].load(std::memory_order_seq_cst) == 0)
            target = i;
    // Two readers at most hold a pin at a time, so one copy besides the published one is free.
    jassert(target >= 0);
    if (target < 0)
        return;
    shapeCopies[target] = static_cast<const CV_CURVE_SHAPE&>(*this);
    publishedCopy.store(target, std::memory_order_seq_cst);
}

int CV_CURVE::pinShape() const
{
    // The pin is counted before the published index is checked again (both sequentially
    // consistent): either the writer sees the pin and leaves the copy alone, or this reader sees
    // the newer index and moves to it.
    int index = publishedCopy.load(std::memory_order_seq_cst);
    for (;;)
    {
        copyPins[index].fetch_add(1, std::memory_order_seq_cst);
        const int again = publishedCopy.load(std::memory_order_seq_cst);
        if (again == index)
            return index;
        copyPins[index].fetch_sub(1, std::memory_order_seq_cst);
        index = again;
    }
}

void CV_CURVE::unpinShape(int index) const
{
    copyPins[index].fetch_sub(1, std::memory_order_release);
}

void CV_CURVE::computeBezierCoeffs()
{
    const int count = points.size();
    const int segments = juce::jlimit(0, maxSegments, (count + 2) / 3 - 1);
    for (int k = 0; k < segments; ++k)
    {
        const int c = 3 * k;
        const double y0 = points[c].y, y1 = points[c + 1].y, y2 = points[c + 2].y,
                     y3 = points[c + 3].y;
        double x0 = points[c].x, x1 = points[c + 1].x, x2 = points[c + 2].x, x3 = points[c + 3].x;
        CV_BEZIER_COEFFS r;
        r.c1 = 3.0 * (y1 - y0);
        r.c2 = 3.0 * y0 - 6.0 * y1 + 3.0 * y2;
        r.c3 = -y0 + 3.0 * y1 - 3.0 * y2 + y3;
        r.a3 = -x0 + 3.0 * x1 - 3.0 * x2 + x3;
        if (std::abs(r.a3) <= 0.001)
        {
            // A near-zero cubic term would blow up the division in valueAt: jitter it away.
            x0 += (2.0 * nextCurveJitter() - 1.0) * 0.001;
            x3 += (2.0 * nextCurveJitter() - 1.0) * 0.001;
            x1 += (2.0 * nextCurveJitter() - 1.0) * 0.001;
            x2 += (2.0 * nextCurveJitter() - 1.0) * 0.001;
            r.a3 = -x0 + 3.0 * x1 - 3.0 * x2 + x3;
        }
        bezierCoeffs[(size_t)k] = r;
    }
    numCoeffs = segments;
}

void CV_CURVE::cachePoints()
{
    const int count = points.size();
    for (int i = 0; i < count; ++i)
    {
        pointX[i] = points[i].x;
        pointY[i] = points[i].y;
        if (isMainPoint(i))
        {
            const CV_POINT& start = points[i];
            segmentType[i / 3] = start.segType;
            std::copy(std::begin(start.prm), std::end(start.prm), segmentPrm[i / 3]);
        }
    }
    cachedCount = count;
}

void CV_CURVE::findPeak()
{
    float best = 0.0f, bestX = 0.0f;
    for (int i = 0; i < 1024; ++i)
    {
        const float x = (float)(i / 1023.0);
        const float v = (float)valueAt(x, false);
        if (v >= best)
        {
            best = v;
            bestX = x;
        }
    }
    peakX = bestX;
    peakValue = best;
}

// ---- evaluation -------------------------------------------------------------------------------

namespace
{
// The record of a segment without one: four zeros.
const CV_BEZIER_COEFFS noBezierRecord{};
} // namespace

CV_CURVE_SHAPE::SEGMENT CV_CURVE_SHAPE::segment(int k) const
{
    SEGMENT s;
    const int c = 3 * k;
    s.index = k;
    s.type = segmentType[k];
    s.x0 = pointX[c];
    s.x1 = pointX[c + 1];
    s.x2 = pointX[c + 2];
    s.x3 = pointX[c + 3];
    s.span = s.x3 - s.x0;
    s.y0 = pointY[c];
    s.y1 = pointY[c + 1];
    s.y3 = pointY[c + 3];
    s.prm = segmentPrm[k];
    s.coeffs = k < numCoeffs ? &bezierCoeffs[(size_t)k] : &noBezierRecord;
    return s;
}

bool CV_CURVE_SHAPE::isFlatCubic(const SEGMENT& s)
{
    // Within these bounds every step of the root's solve stays finite (the cubic term is at
    // least 1e-6, the positions at most 16 from 0), so y(t) = y0 + 0 for the root, whatever it is.
    const auto& r = *s.coeffs;
    auto bounded = [](double v) { return std::abs(v) <= 16.0; };
    return (s.type == CV_BEZIER2 || s.type == CV_BEZIER1) && r.c1 == 0.0 && r.c2 == 0.0 &&
           r.c3 == 0.0 && std::isfinite(s.y0) && std::abs(r.a3) >= 1e-6 && std::abs(r.a3) <= 1e6 &&
           bounded(s.x0) && bounded(s.x1) && bounded(s.x2) && bounded(s.x3);
}

double CV_CURVE_SHAPE::valueAt(double x, bool highQuality) const
{
    const int count = juce::jlimit(0, maxPoints, cachedCount);
    if (count <= 0)
        return 0.0;
    const int n = (count + 2) / 3;
    if (n < 2 || x <= pointX[0])
        return clamp01(pointY[0]);
    if (x >= pointX[count - 1])
        return clamp01(pointY[count - 1]);

    int b = 0;
    for (int k = 1; k < n; ++k)
        if (pointX[3 * k] > x)
        {
            b = k - 1;
            break;
        }
    return clamp01(segmentValue(segment(b), x, highQuality));
}

namespace
{
// A quadratic segment from (x0, y0) through the tangent (x1, y1) to (x3, y3): solve x(t) = x for
// t, then evaluate y(t).
double quadraticValue(float fx0, float fx1, float fx3, double x, double y0, double y1, double y3)
{
    // A tangent exactly midway makes the t-quadratic degenerate: nudge a local copy.
    if (fx1 - fx0 == fx3 - fx1)
        fx1 = (float)(fx1 + 1e-6);
    const float w = 2.0f * (fx1 - fx0);
    const float v = fx3 - 2.0f * fx1 + fx0;
    double t;
    if (v == 0.0f)
        t = (x - fx0) / (double)w; // x(t) is linear in t
    else
    {
        const double D = (double)w * (double)w - 4.0 * (double)v * ((double)fx0 - x);
        t = D > 0.0 ? (std::sqrt(D) - w) / (2.0 * v) : -(double)w / (2.0 * v);
    }
    return (1.0 - t) * (1.0 - t) * y0 + 2.0 * (1.0 - t) * t * y1 + t * t * y3;
}

// A periodic segment (sine, triangle, saw or square) at g, 0..1 along it: the wave of the
// segment's parameters (amplitude, fade-in end, cycles, fade-out start) about the straight line
// from y0 to y3.
double periodicValue(int type, const float* prm, double g, double y0, double y3)
{
    const float N = (float)(prm[seg_prm::cycles] * 7.0 + 1.0);
    const float e = (float)clamp01((double)prm[seg_prm::fadeOutStart]);
    const double fadeOut = clamp01(1.0 - (g - e) / (1.0 - e));
    const double fadeIn = clamp01(g / clamp01((double)prm[seg_prm::fadeInEnd]));
    const float amp = (float)(2.0 * prm[seg_prm::amplitude] - 1.0);
    const float A = (float)fadeOut * ((float)fadeIn * amp);
    double o = 0.0;
    if (type == CV_SINUS)
        o = std::sin(2.0 * juce::MathConstants<double>::pi * g * N) * A;
    else if (type == CV_TRIANGLE)
    {
        const double z = N * g + 0.25;
        const float p = (float)(2.0 * (z - std::trunc(z)));
        const float r = p < 1.0f ? p : 2.0f - p;
        o = (float)(2.0f * r - 1.0f) * A;
    }
    else
    {
        const float s = (float)(N * g);
        const float fr = s - std::trunc(s);
        if (type == CV_SAW)
            o = (2.0f * fr - 1.0f) * (-A);
        else
            o = fr < 0.5f ? A : -A;
    }
    return o + y3 * g + (1.0 - g) * y0;
}

// The t in 0..1 at which a cubic Bezier segment's x(t) equals x, by Cardano (x0..x2 the first
// three control points' x, a3 the cubic coefficient of x(t)). The approximate cube root serves
// unless highQuality; where it misses the segment, the exact one is taken.
double bezierRoot(double x0, double x1, double x2, double a3, double x, bool highQuality)
{
    const CARDANO_CUBIC cubic(x0 - x, x1 - x, x2 - x, a3);
    auto cbrtOf = [highQuality](double v) { return highQuality ? std::cbrt(v) : fastCubeRoot(v); };
    auto exactCbrt = [](double v) { return std::cbrt(v); };
    auto inUnit = [](double t) { return t >= 0.0 && t <= 1.0; };

    if (cubic.delta > 0.0)
    {
        const double t = cubic.realRoot(cbrtOf);
        return highQuality || inUnit(t) ? t : cubic.realRoot(exactCbrt);
    }
    if (cubic.delta < 0.0)
    {
        const double radius = cubic.trigRadius();
        const double angle = cubic.trigAngle(radius);
        const double m = 2.0 * cbrtOf(radius);
        // The first root in 0..1 of k = 0, 1, 2; a later one is only formed when needed.
        const double t0 = cubic.trigRoot(m, angle, 0);
        if (inUnit(t0))
            return t0;
        const double t1 = cubic.trigRoot(m, angle, 1);
        return inUnit(t1) ? t1 : cubic.trigRoot(m, angle, 2);
    }
    const double h = cubic.h;
    const double mag = highQuality ? std::cbrt(std::abs(h)) : fastCubeRoot(std::abs(h));
    const double u = -h < 0.0 ? -mag : mag;
    const double tA = cubic.repeatedRootA(u), tB = cubic.repeatedRootB(u);
    return inUnit(tA) ? tA : tB;
}
} // namespace

double CV_CURVE_SHAPE::segmentValue(const SEGMENT& s, double x, bool highQuality)
{
    const double g = (x - s.x0) / s.span;
    const int type = s.type;
    const double y0 = s.y0, y1 = s.y1, y3 = s.y3;

    if (g == 0.0)
    {
        if (type == CV_BEZIER2)
            return y0;
        if (type == CV_STEP)
            return y1;
    }

    switch (type)
    {
    case CV_QUADRATIC:
        return quadraticValue((float)s.x0, (float)s.x1, (float)s.x3, x, y0, y1, y3);
    case CV_LINEAR:
        return y3 * g + (1.0 - g) * y0;
    case CV_SINUS:
    case CV_TRIANGLE:
    case CV_SAW:
    case CV_SQUARE:
        return periodicValue(type, s.prm, g, y0, y3);
    case CV_STEP:
        return y1;
    default:
        break;
    }

    // Cubic Bezier (types 0 and 1): x(t) = x solved for t, then y(t) from the segment's record.
    const CV_BEZIER_COEFFS& r = *s.coeffs;
    // Inside the segment x is a number (a NaN x takes the full path, which yields NaN).
    if (s.flatCubic && x >= s.x0 && x <= s.x3)
        return y0 + 0.0;
    const double t = bezierRoot(s.x0, s.x1, s.x2, r.a3, x, highQuality);
    return ((r.c1 * t + y0) + r.c2 * t * t) + r.c3 * t * t * t;
}

// ---- cursor -----------------------------------------------------------------------------------

void CV_SHAPE_CURSOR::bind(const CV_CURVE_SHAPE& source)
{
    shape = &source;
    count = juce::jlimit(0, CV_CURVE_SHAPE::maxPoints, source.cachedCount);
    numMain = (count + 2) / 3;
    // A list that is not main, tangent, tangent, ..., main is searched every time, as valueAt does.
    ascending = count == 3 * numMain - 2;
    for (int k = 1; k < numMain && ascending; ++k)
        ascending = source.pointX[3 * k - 3] <= source.pointX[3 * k];
    current.index = -1;
    constantKept = false;
}

double CV_SHAPE_CURSOR::evaluate(double x)
{
    if (shape == nullptr || count <= 0)
        return 0.0;
    const auto& sh = *shape;
    if (numMain < 2 || x <= sh.pointX[0])
        return clamp01(sh.pointY[0]);
    if (x >= sh.pointX[count - 1])
        return clamp01(sh.pointY[count - 1]);

    // valueAt's segment is the first k whose start lies beyond x, less one; with ascending
    // main points the kept segment is that one exactly when its ends hold x.
    const int k = current.index;
    if (!(ascending && k >= 0 && (k == 0 || lo <= x) && x < hi))
    {
        int b = 0;
        for (int m = 1; m < numMain; ++m)
            if (sh.pointX[3 * m] > x)
            {
                b = m - 1;
                break;
            }
        current = sh.segment(b);
        current.flatCubic = CV_CURVE_SHAPE::isFlatCubic(current);
        lo = sh.pointX[3 * b];
        hi = sh.pointX[3 * b + 3];
        // Strictly inside, a step is y1 and a flat Bezier y0 + 0 (segmentValue).
        constantKept = ascending && (current.flatCubic || current.type == CV_STEP);
        keptValue = clamp01(current.type == CV_STEP ? current.y1 : current.y0 + 0.0);
    }
    return clamp01(CV_CURVE_SHAPE::segmentValue(current, x, false));
}

// ---- state ------------------------------------------------------------------------------------

namespace
{
// The stored keys of a main point's shape parameters, by seg_prm index.
const juce::Identifier* const segPrmKeys[seg_prm::count] = {&KEYS::prm_0, &KEYS::prm_1,
                                                            &KEYS::prm_2, &KEYS::prm_3};
} // namespace

void CV_CURVE::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::IS_ON, isOn.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::DRY_WET, (double)dryWet.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::size, points.size(), undo);
    node.setProperty(KEYS::X_GRID, xGrid, undo);
    node.setProperty(KEYS::Y_GRID, yGrid, undo);
    for (int i = 0; i < points.size() && i < (int)KEYS::pt.size(); ++i)
    {
        const auto& key = KEYS::pt[(size_t)i];
        auto child = node.getChildWithName(key);
        if (!child.isValid())
        {
            child = juce::ValueTree(key);
            node.addChild(child, i, undo);
        }
        const CV_POINT& p = points[i];
        child.setProperty(KEYS::X, (double)p.x, undo);
        child.setProperty(KEYS::Y, (double)p.y, undo);
        if (isMainPoint(i))
        {
            child.setProperty(KEYS::seg_type, p.segType, undo);
            if (isPeriodicSegType(p.segType))
                for (int k = 0; k < seg_prm::count; ++k)
                    child.setProperty(*segPrmKeys[k], (double)p.prm[k], undo);
        }
    }
}

bool CV_CURVE::load(const juce::ValueTree& node)
{
    if (!node.isValid() ||
        node.getType() != KEYS::cv[(size_t)juce::jlimit(0, curve_role::count - 1, kind)])
        return false;

    stateio::readBool(node, KEYS::IS_ON, isOn);
    stateio::readFloat(node, KEYS::DRY_WET, dryWet, 0.0f, 1.0f);
    stateio::readInt(node, KEYS::X_GRID, xGrid, 0, 32);
    stateio::readInt(node, KEYS::Y_GRID, yGrid, 0, 32);

    double storedSize = 0.0;
    if (!stateio::readNumber(node, KEYS::size, storedSize))
        return false;
    // Only whole lists of main, tangent, tangent ... main are taken.
    const int size = (int)storedSize;
    if ((double)size != storedSize || size < 4 || size > 127 || !isMainPoint(size - 1))
        return false;

    // Built aside and taken only when every point is sound.
    CV_POINT_LIST<maxPoints> loaded;
    loaded.assign(points);
    loaded.resize(size);
    for (int i = 0; i < size; ++i)
    {
        auto child = node.getChildWithName(KEYS::pt[(size_t)i]);
        if (!child.isValid())
            continue;
        CV_POINT& p = loaded[i];
        for (auto [key, target] : {std::pair{&KEYS::X, &p.x}, std::pair{&KEYS::Y, &p.y}})
        {
            if (!child.hasProperty(*key))
            {
                *target = 0.0f;
                continue;
            }
            double v;
            if (!stateio::readNumber(child, *key, v) ||
                !(std::abs(v) <= (double)std::numeric_limits<float>::max()))
                return false;
            *target = (float)v;
        }
        if (isMainPoint(i))
        {
            stateio::readInt(child, KEYS::seg_type, p.segType, 0, CV_SEG_TYPE_COUNT - 1);
            if (isPeriodicSegType(p.segType))
                for (int k = 0; k < seg_prm::count; ++k)
                    stateio::readFloat(child, *segPrmKeys[k], p.prm[k], 0.0f, 1.0f);
        }
    }

    points.assign(loaded);
    // The state manager rebuilds the tables once after all curves: no onChange here.
    updateCaches();
    return true;
}
