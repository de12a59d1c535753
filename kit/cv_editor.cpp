// The curve editor's mapping between curve space and pixels, its hit test, its insertion of points
// on the drawn curve, and its layout.

#include "kit/cv_editor.h"
#include "basics/numeric.h"
#include "kit/cv_live_layers.h"
#include "core/data_manager.h"
#include "kit/cv_editor_colours.h"
#include "kit/seg_editor.h"
#include "kit/zoom_h.h"

#include <cmath>

namespace
{
// The frequencies the grid labels, in the densest set; the sparser sets are subsets.
constexpr float gridHertz[20] = {20,  30,   50,   70,   100,  150,  200,   300,   400,   500,
                                 700, 1000, 2000, 3000, 5000, 8000, 10000, 12500, 15000, 18000};

// " 20" below 1000 Hz, else " 1k", " 12k": whole kilohertz by integer division.
juce::String formatHertzLabel(int hz)
{
    return hz < 1000 ? " " + juce::String(hz) : " " + juce::String(hz / 1000) + "k";
}

// The smallest zoom span the mapping divides by. A range collapsed to a point (before the zoom
// bar has a length) must not turn positions into NaN, nor into coordinates too large for the
// renderer's integer geometry: the zoom bar's one-pixel thumb never spans less than about 5e-4.
constexpr double minimumSpan = 1.0e-4;

juce::Point<float> lerp(juce::Point<float> a, juce::Point<float> b, float t)
{
    return a + (b - a) * t;
}
} // namespace

CV_EDITOR::CV_EDITOR()
{
    setOpaque(true);
    // The editor window keeps the keyboard focus for its shortcuts.
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    setTitle("Curve editor");
    setHelpText("Rc/Dblc: add/rem main pt. Rc on tan for tan menu. Wheel on tan seg type. Mc for "
                "cv menu. CTRL: fine SHIFT: (un)tie");

    trailGlowGradient = juce::ColourGradient(juce::Colours::transparentBlack, 0.0f, 0.0f,
                                             juce::Colour(cvColours::trailGlow), 1.0f, 0.0f, false);
    trailCurveGradient =
        juce::ColourGradient(juce::Colours::transparentBlack, 0.0f, 0.0f,
                             juce::Colour(cvColours::trailCurve), 1.0f, 0.0f, false);
    for (size_t i = 0; i < hertzLabels.size(); ++i)
        hertzLabels[i] = {gridHertz[i], formatHertzLabel((int)gridHertz[i])};
    phaseLabels = {" +180", " +90", " 0", " -90", " -180"};
    for (size_t i = 0; i < levelLabels.size(); ++i)
        levelLabels[i] = juce::String(20.0 * std::log10(0.25 * (double)i), 2);
}

CV_EDITOR::~CV_EDITOR() = default;

void CV_EDITOR::attach(DATA_MANAGER& dm, ZOOM_H& zoomBar, const SEG_EDITOR& segStrip)
{
    data = &dm;
    zoom = &zoomBar;
    segPressedPoint = &segStrip.pressedPoint;
    segPressedSegment = &segStrip.pressedSegment;
    segPicked = &segStrip.picked;
}

// ---- mapping ----------------------------------------------------------------------------------

double CV_EDITOR::zoomStart() const
{
    return zoom != nullptr ? zoom->start : 0.0;
}

double CV_EDITOR::zoomEnd() const
{
    return zoom != nullptr ? zoom->end : 1.0;
}

juce::Point<float> CV_EDITOR::curveToScreen(float x, float y) const
{
    const double s = zoomStart();
    const double span = juce::jmax(zoomEnd() - s, minimumSpan);
    return {(float)((double)width * ((double)x - s) / span), (float)height * (1.0f - y)};
}

juce::Point<float> CV_EDITOR::pointToScreen(int index) const
{
    if (points == nullptr || pointCount <= 0)
        return {};
    const auto& p = (*points)[juce::jlimit(0, pointCount - 1, index)];
    return curveToScreen(p.x, p.y);
}

float CV_EDITOR::screenToCurveX(float mx) const
{
    const double s = zoomStart();
    return (float)(((double)mx / juce::jmax(1, width)) * (zoomEnd() - s) + s);
}

float CV_EDITOR::screenToCurveY(float my) const
{
    return 1.0f - my / (float)juce::jmax(1, height);
}

CV_EDITOR::ZOOM_MAP CV_EDITOR::zoomMap() const
{
    const double s = zoomStart();
    return {(double)width * s, juce::jmax(zoomEnd() - s, minimumSpan)};
}

float CV_EDITOR::zoomX(float unzoomedPixel) const
{
    return zoomMap()(unzoomedPixel);
}

// ---- operations -------------------------------------------------------------------------------

bool CV_EDITOR::bindCurve()
{
    curve = data != nullptr ? data->currentCurve : nullptr;
    if (curve == nullptr)
    {
        points = nullptr;
        pointCount = segmentCount = mainPointCount = 0;
        return false;
    }
    points = &curve->points;
    pointCount = points->size();
    mainPointCount = curve->numMainPoints();
    segmentCount = mainPointCount - 1;
    return true;
}

void CV_EDITOR::findNearestPoint()
{
    hoveredIndex = -1;
    if (!bindCurve())
        return;
    const auto mouse = mousePos.toFloat();
    float best = hitRadius;
    for (int i = 0; i < pointCount; ++i)
    {
        const float distance = pointToScreen(i).getDistanceFrom(mouse);
        // Of equal distances the lower index stays.
        if (distance < best)
        {
            best = distance;
            hoveredIndex = i;
        }
    }
}

int CV_EDITOR::insertPointAtMouse(bool insert)
{
    if (!bindCurve() || pointCount <= 0 || pointCount + 3 > CV_CURVE::maxPoints)
        return -1;
    auto& pts = *points;
    // Presses lie inside the component; a position outside it must not put a point off the axis.
    const float x = juce::jlimit(0.0f, 1.0f, screenToCurveX((float)mousePos.x));
    if (!std::isfinite(x))
        return -1;

    const auto& first = pts[0];
    const auto& last = pts[pointCount - 1];
    if (x < first.x || x > last.x)
    {
        const float y = x < first.x ? first.y : last.y;
        insertPreview = curveToScreen(x, y);
        return insert ? curve->insertPoint(x, y) : -1;
    }

    int i = 0;
    while (i < pointCount && pts[i].x < x)
        i += 3;
    if (i >= pointCount || i == 0 || hoveredIndex >= 0 || pts[i].x == x)
        return -1;

    const int type = pts[i - 3].segType;
    if (type != CV_BEZIER2 && type != CV_BEZIER1)
    {
        const float y = (float)curve->valueAt(x, false);
        insertPreview = curveToScreen(x, y);
        return insert ? curve->insertPoint(x, y) : -1;
    }

    // Split the cubic at the t whose x is the mouse's (de Casteljau): the two halves trace
    // exactly the drawn segment.
    const juce::Point<float> p0{pts[i - 3].x, pts[i - 3].y}, p1{pts[i - 2].x, pts[i - 2].y},
        p2{pts[i - 1].x, pts[i - 1].y}, p3{pts[i].x, pts[i].y};
    const double t = CV_CURVE::solveBezierT(p0.x - x, p1.x - x, p2.x - x, p3.x - x);
    if (!(t >= 0.0 && t <= 1.0))
        return -1;
    const float tf = (float)t;
    const auto a = lerp(p0, p1, tf), b = lerp(p1, p2, tf), c = lerp(p2, p3, tf);
    const auto left2 = lerp(a, b, tf), right1 = lerp(b, c, tf);
    const auto middle = lerp(left2, right1, tf);
    insertPreview = curveToScreen(middle.x, middle.y);
    if (!insert)
        return -1;

    const int index = curve->insertPoint(middle.x, middle.y);
    if (index < 2 || index + 2 >= pts.size())
        return index;
    auto place = [&pts](int k, juce::Point<float> p)
    {
        pts[k].x = clamp01(p.x);
        pts[k].y = clamp01(p.y);
    };
    place(index - 2, a);
    place(index - 1, left2);
    place(index + 1, right1);
    place(index + 2, c);
    curve->refresh();
    return index;
}

void CV_EDITOR::updateMouseCursor()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (hoveredIndex >= 0)
        setMouseCursor(juce::MouseCursor::CrosshairCursor);
    else if (data != nullptr && data->drawMode)
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor(juce::MouseCursor::NormalCursor);
}

void CV_EDITOR::repaintSegEditor()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data != nullptr && data->gui.segEditor != nullptr)
        data->gui.segEditor->repaint();
}

void CV_EDITOR::showCurveMenuAt(int pointIndex)
{
    showCurveMenu(CV_CURVE::mainPointIndex(juce::jmax(0, pointIndex)), false);
}

// ---- layout -----------------------------------------------------------------------------------

void CV_EDITOR::resized()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    width = getWidth();
    height = getHeight();
    bounds = {0, 0, width, height};
    flashBox = {5, 5, 10, 10};
    // Built whether or not gradients are on now: the setting may change before the next resize.
    const float h = (float)height;
    lfo1Gradient = juce::ColourGradient(juce::Colour(cvColours::lfo1GradientTop), 0.0f, 0.0f,
                                        juce::Colours::transparentBlack, 0.0f, h, false);
    lfo2Gradient = juce::ColourGradient(juce::Colour(cvColours::lfo2GradientTop), 0.0f, 0.0f,
                                        juce::Colours::transparentBlack, 0.0f, h, false);
    if (data == nullptr)
        return;
    updateTiltTable();
    updateBinPixelTable();
}
