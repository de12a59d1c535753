#pragma once
// A drawn curve y = f(x) on the unit square: main points joined by segments of nine shapes,
// with grid, on/off and dry/wet. Everything downstream reads it through valueAt.
//
// Two sides. The model (the points, and the caches valueAt reads, built from them by refresh and
// load) belongs to whoever holds the state lock: the editor on the message thread, a load on the
// host's thread, or the MIDI program switch on the audio thread. The audio thread and the
// curve-table builders never read the model: every refresh and load ends by copying the caches
// into an idle one of a few fixed evaluation copies and publishing it with one atomic store, and
// readers pin the published copy for as long as they evaluate it (CV_SHAPE_READ), so a block or
// a table build always sees one whole curve. Nothing allocates on either side.

#include "basics/roles.h"
#include <juce_data_structures/juce_data_structures.h>
#include <array>
#include <atomic>
#include <functional>

struct MOUSE_TRACKER;

// Segment shapes, in the order of the shape menu.
enum CV_SEG_TYPE
{
    CV_BEZIER2 = 0,
    CV_BEZIER1,
    CV_QUADRATIC,
    CV_LINEAR,
    CV_SINUS,
    CV_TRIANGLE,
    CV_SAW,
    CV_SQUARE,
    CV_STEP,
    CV_SEG_TYPE_COUNT
};

inline bool isPeriodicSegType(int type)
{
    return type >= CV_SINUS && type <= CV_SQUARE;
}

// The shape parameters of a periodic segment, by their index in CV_POINT::prm (stored as
// "prm_0" .. "prm_3" in this order). Each is 0..1.
namespace seg_prm
{
enum : int
{
    amplitude = 0,    // of the wave about the straight line: 2p - 1, so 0.5 is no wave
    fadeInEnd = 1,    // where the wave's fade-in ends, as a fraction of the segment
    cycles = 2,       // 7p + 1 cycles over the segment
    fadeOutStart = 3, // where the wave's fade-out starts, as a fraction of the segment
    count = 4
};
} // namespace seg_prm

struct CV_POINT
{
    float x = 0.0f;
    float y = 0.0f;
    // Shape of the segment that starts here; meaningful on main points only.
    int segType = CV_BEZIER2;
    // The periodic shapes' parameters, indexed by seg_prm.
    float prm[seg_prm::count] = {0.75f, 0.5f, 0.75f, 0.5f};
};

// A list of at most `Capacity` points with a vector-like interface over fixed storage.
template <int Capacity> class CV_POINT_LIST
{
  public:
    static constexpr int capacity = Capacity;

    int size() const { return count; }
    bool empty() const { return count == 0; }
    CV_POINT& operator[](int i) { return items[(size_t)i]; }
    const CV_POINT& operator[](int i) const { return items[(size_t)i]; }
    CV_POINT* begin() { return items.data(); }
    CV_POINT* end() { return items.data() + count; }
    const CV_POINT* begin() const { return items.data(); }
    const CV_POINT* end() const { return items.data() + count; }
    CV_POINT& back() { return items[(size_t)(count - 1)]; }
    const CV_POINT& back() const { return items[(size_t)(count - 1)]; }

    void clear() { count = 0; }
    // New entries are default points; a size beyond the capacity is cut to it.
    void resize(int n)
    {
        n = n < 0 ? 0 : (n > Capacity ? Capacity : n);
        for (int i = count; i < n; ++i)
            items[(size_t)i] = CV_POINT{};
        count = n;
    }
    bool push_back(const CV_POINT& p)
    {
        if (count >= Capacity)
            return false;
        items[(size_t)count++] = p;
        return true;
    }
    // Inserts before index `at` (0..size); false when full.
    bool insert(int at, const CV_POINT& p)
    {
        if (count >= Capacity || at < 0 || at > count)
            return false;
        for (int i = count; i > at; --i)
            items[(size_t)i] = items[(size_t)(i - 1)];
        items[(size_t)at] = p;
        ++count;
        return true;
    }
    // Removes `n` entries starting at `at`.
    void erase(int at, int n = 1)
    {
        if (at < 0 || n <= 0 || at >= count)
            return;
        if (at + n > count)
            n = count - at;
        for (int i = at; i + n < count; ++i)
            items[(size_t)i] = items[(size_t)(i + n)];
        count -= n;
    }
    template <int Other> void assign(const CV_POINT_LIST<Other>& other)
    {
        resize(other.size());
        for (int i = 0; i < count; ++i)
            items[(size_t)i] = other[i];
    }

  private:
    std::array<CV_POINT, (size_t)Capacity> items{};
    int count = 0;
};

// Cubic-Bezier coefficients of one segment: y(t) = y0 + c1 t + c2 t^2 + c3 t^3, and a3 the cubic
// coefficient of x(t).
struct CV_BEZIER_COEFFS
{
    double c1 = 0.0, c2 = 0.0, c3 = 0.0, a3 = 0.0;
};

// A rectangle in curve units, y measured downwards (on 1 - y), for selection mapping.
struct CV_RECT
{
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
};

// Approximate cube root (a few 1e-4 relative); negative input yields a huge positive value,
// which callers detect by the root leaving 0..1.
double fastCubeRoot(double v);

// A curve as valueAt evaluates it, in flat arrays: point positions, each segment's shape and
// coefficient record, and the peak of a transfer curve. A CV_CURVE is its own working copy (the
// model's caches); the copies it publishes for other threads are never changed while published.
struct CV_CURVE_SHAPE
{
    static constexpr int maxPoints = 128;
    // 3n - 2 points for n main points never exceeds 127.
    static constexpr int maxMainPoints = 43;
    static constexpr int maxSegments = maxMainPoints - 1;

    // The curve at x, in 0..1. highQuality solves Bezier segments with exact cube roots. [any]
    double valueAt(double x, bool highQuality) const;

    // Number of valid entries in pointX/pointY: what valueAt evaluates.
    int cachedCount = 0;
    float pointX[maxPoints] = {};
    float pointY[maxPoints] = {};
    // Per segment k (starting at main point 3k): its shape and shape parameters.
    int segmentType[maxMainPoints] = {};
    float segmentPrm[maxMainPoints][seg_prm::count] = {};
    // Number of valid records in bezierCoeffs.
    int numCoeffs = 0;
    std::array<CV_BEZIER_COEFFS, (size_t)maxSegments> bezierCoeffs{};
    float peakX = 0.0f, peakValue = 0.0f;

    // What valueAt needs of segment k, gathered once: a reader that stays in one segment (the
    // LFOs, sample after sample) evaluates from it without gathering it again.
    struct SEGMENT
    {
        int index = -1;
        int type = CV_BEZIER2;
        // The positions as doubles (each exactly its float).
        double x0 = 0.0, x1 = 0.0, x2 = 0.0, x3 = 0.0, span = 0.0;
        double y0 = 0.0, y1 = 0.0, y3 = 0.0;
        const float* prm = nullptr;
        // The segment's record, or four zeros when it has none.
        const CV_BEZIER_COEFFS* coeffs = nullptr;
        // A Bezier segment with zero y coefficients whose root stays finite for every x in it
        // (isFlatCubic): its value is y0 + 0 whatever the root, so the root is not solved.
        bool flatCubic = false;
    };
    // Segment k gathered, flatCubic left false.
    SEGMENT segment(int k) const;
    static bool isFlatCubic(const SEGMENT& s);
    // valueAt's value inside the gathered segment, before the final clamp. [any]
    static double segmentValue(const SEGMENT& s, double x, bool highQuality);
};

// Evaluates one curve copy as valueAt(x, false) does, value for value, for a reader that calls
// it many times in a row with nearby x (an LFO over a block): the segment found last and its
// record are kept and only looked up again when x leaves them. Bind it to the copy at every
// block (the copy's content may differ from the last block's). Never allocates. [audio]
class CV_SHAPE_CURSOR
{
  public:
    void bind(const CV_CURVE_SHAPE& shape);
    double valueAt(double x)
    {
        // Past the start of a kept segment that holds one value (a step, a flat Bezier) and
        // before its end: that value, which the full path below would give too.
        if (constantKept && x > lo && x < hi)
            return keptValue;
        return evaluate(x);
    }

  private:
    double evaluate(double x);

    const CV_CURVE_SHAPE* shape = nullptr;
    int count = 0, numMain = 0;
    // Main points in ascending x (equal ones allowed): the segment of x is then the one whose
    // ends hold it, which a check of the kept segment's ends decides.
    bool ascending = false;
    CV_CURVE_SHAPE::SEGMENT current;
    double lo = 0.0, hi = 0.0;
    bool constantKept = false;
    double keptValue = 0.0;
};

// lead x the curve's dry/wet x the applied global dry/wet (1 where the curve has none),
// multiplied in that order in T: float, or double where the amount feeds double arithmetic. The
// order and the type are each caller's own, so its output keeps its bits. Takes a CV_CURVE or a
// stand-in with the same fields (dryWet, dryWetScale). [any]
template <typename T = float, typename Curve> T appliedDryWet(const Curve& curve, T lead = T(1))
{
    const float scale =
        curve.dryWetScale != nullptr ? curve.dryWetScale->load(std::memory_order_relaxed) : 1.0f;
    return lead * (T)curve.dryWet.load(std::memory_order_relaxed) * (T)scale;
}

class CV_CURVE : public CV_CURVE_SHAPE
{
  public:
    // The evaluation copies a curve keeps: the published one, one for each reader that may hold
    // a pin at once (the audio thread and one curve-table builder), and one to write.
    static constexpr int numShapeCopies = 4;

    CV_CURVE(); // [message]
    CV_CURVE(const CV_CURVE& other);
    // Copies the curve's content (points, caches, grid, on/off, dry/wet); the target keeps its
    // kind, change callback, dry/wet scale, drag state and modulation amount. [message]
    CV_CURVE& operator=(const CV_CURVE& other);

    // The curve's role (curve_role). [message]
    void setKind(int newKind) { kind = juce::jlimit(0, curve_role::count - 1, newKind); }

    // Default shape of the current kind, then the refresh chain. [message]
    void initDefault();
    void initFlat();
    void initCorrelation();
    void initDiagonal();
    void initLfoShape();

    // Coefficients, caches, peak (transfer curves), then onChange. The dynamics and shaper
    // curves (curve_role::isTransfer) have their first point put at (0, 0) first. [message]
    void refresh();
    void computeBezierCoeffs();
    void cachePoints();
    void findPeak();

    // valueAt (CV_CURVE_SHAPE) evaluates the model's caches: for whoever holds the model. Other
    // threads read the published copy through CV_SHAPE_READ.

    // modAmount x dryWet x the applied global dry/wet (appliedDryWet). [any]
    float effectiveAmount() const;

    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    // Refuses a node of another kind (false). A stored size other than 3n - 2 within 4..127, or
    // a point with a non-finite coordinate, leaves the points as they were; the curve's own
    // properties are still taken. A transfer curve's first point is put at (0, 0) as in
    // refresh. Returns true when the points were loaded. [any]
    bool load(const juce::ValueTree& node);

    // ---- editing operations (curve_edit.cpp), all [message] ----
    int getSegType(int i);
    void setSegType(int m, int type);
    void resetTangents(int i);
    bool isValidIndex(int i) const { return i >= 0 && i < points.size(); }
    // The list runs main point, first tangent, second tangent, main point, ...: the segment
    // that starts at a main point is shaped by the two tangents after it.
    static constexpr bool isMainPoint(int i) { return i % 3 == 0; }
    static constexpr bool isTangent(int i) { return i % 3 != 0; }
    static constexpr bool isFirstTangent(int i) { return i % 3 == 1; }
    static constexpr bool isSecondTangent(int i) { return i % 3 == 2; }
    // The main point that starts the segment point i belongs to (i itself for a main point).
    static constexpr int mainPointIndex(int i) { return i - (i % 3); }
    void setPointsFromCache(bool invert);
    void invertY();
    void invertX();
    void makeRandomSteps(int n);
    void doubleSize();
    void clampPoints();
    int insertPoint(float x, float y);
    void deletePoint(int m);
    void stretchAroundPoint(float dx, int m);
    void stretchRange(float dx, int first, int end);
    void applySegmentRules();
    void drawValueAt(float x, float y);
    void wheelAt(int i, float delta);
    void dragPoint(int i, float x, float y, int width, int height, bool link, bool fine, bool moveX,
                   bool moveY);
    void moveSelection(int first, int last, float dx, float dy, CV_RECT from, CV_RECT to, bool mapX,
                       bool mapY);
    // Copy of the points that drags and selection moves start from.
    void takeDragSnapshot() { dragSnapshot.assign(points); }
    static double solveBezierT(double a, double b, double c, double d);

    int numMainPoints() const { return (points.size() + 2) / 3; }

    static const std::array<const char*, CV_SEG_TYPE_COUNT> segTypeNames;

    int lastSegType = 0;
    std::function<void()> onChange;
    bool snapX = true, snapY = true;
    int xGrid = 4, yGrid = 4;
    float snapToleranceX = 0.01f, snapToleranceY = 0.02f;
    int kind = 0;
    std::atomic<bool> isOn{true};
    const std::atomic<float>* dryWetScale = nullptr;
    std::atomic<float> dryWet{1.0f};
    std::atomic<float> modAmount{1.0f};
    MOUSE_TRACKER* dragState = nullptr;
    float tangentGap = 0.00025f;
    float mainPointGap = 0.0005f;
    CV_POINT_LIST<maxPoints> points;
    CV_POINT_LIST<maxPoints> dragSnapshot;

  private:
    friend class CV_SHAPE_READ;

    // The dynamics and shaper transfer curves.
    bool isTransferCurve() const { return curve_role::isTransfer(kind); }
    // The origin pin of a transfer curve, coefficients, point caches and peak, then the copy
    // published: what refresh, load and copying share. [message], or [audio] inside a
    // program-slot load
    void updateCaches();
    // Copies the caches into a copy no reader holds and publishes it. One writer at a time: the
    // holder of the state lock. [message], or [audio] inside a program-slot load
    void publishShape();
    // The published copy's index, counted as held until unpinShape. [any]
    int pinShape() const;
    void unpinShape(int index) const;
    void copyContentFrom(const CV_CURVE& other);
    void placeTangent(int tangentIndex, int from, int to, float fraction);
    void applyRulesToSegment(int m);
    void keepOrder(int lo, int hi, float gap);
    // The steps of dragPoint (curve_edit.cpp), in its order.
    void dragLinearTangent(int i, float x, float y, int width, int height);
    void dragStepTangent(int i, float x, float y, int width, int height, bool link);
    void dragTangentOfPeriodic(int i);
    void constrainDrag(int i, bool fine, bool moveX, bool moveY, float& x, float& y) const;
    void mirrorTangent(int other, int pivot, int placed, float ratio);
    void placeFirstTangent(int i, float x, float y, bool link, float ratio);
    void placeSecondTangent(int i, float x, float y, bool link, float ratio);
    void moveMainPoint(int m, float x, float y);
    void snapValue(float& v, int divisions, float tolerance) const;

    CV_CURVE_SHAPE shapeCopies[numShapeCopies];
    std::atomic<int> publishedCopy{0};
    // Readers holding each copy (a pin is taken before the published index is checked again).
    mutable std::atomic<int> copyPins[numShapeCopies] = {};
};

// The curve's published evaluation copy, held whole while this object lives: what the audio
// thread (LFOs, dynamics, shaper) and the curve-table builders evaluate, one pointer load per
// block. Never allocates or waits. [any]
class CV_SHAPE_READ
{
  public:
    explicit CV_SHAPE_READ(const CV_CURVE& source) : curve(source), index(source.pinShape()) {}
    ~CV_SHAPE_READ() { curve.unpinShape(index); }
    CV_SHAPE_READ(const CV_SHAPE_READ&) = delete;
    CV_SHAPE_READ& operator=(const CV_SHAPE_READ&) = delete;

    const CV_CURVE_SHAPE& operator*() const { return curve.shapeCopies[index]; }
    const CV_CURVE_SHAPE* operator->() const { return &curve.shapeCopies[index]; }

  private:
    const CV_CURVE& curve;
    const int index;
};

// Process-wide jitter generator of curve code, seeded with 1; lock-free and allocation-free.
double nextCurveJitter();
