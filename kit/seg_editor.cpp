/*
 * Draws a strip with a marker for every third point of the current curve, counting from the first,
 * a bar for each segment between neighbouring markers, and a bar with two handles spanning the
 * whole curve. The mouse edits the curve through these parts. A press stores an undo step,
 * snapshots the curve and tests, in order, the handles, the curve bar, a point and then a segment.
 * Each drag then restates the move from that snapshot by the mouse's offset from the press,
 * converted to curve units through the zoom bar, and the release clears every grab. Edits hold the
 * program's state lock, while painting refreshes its copy of the points only when it can take that
 * lock without waiting.
 */
#include "kit/seg_editor.h"
#include "core/data_manager.h"
#include "basics/roles.h"
#include "kit/curve_area_colours.h"
#include "kit/cv_editor.h"
#include "kit/fitted_label.h"
#include "kit/zoom_h.h"

namespace
{
// Strip positions are painted as whole pixels: a deep zoom must not overflow them.
constexpr double paintLimit = 1.0e6;
// How far inside a segment's ends a press must land to pick the segment.
constexpr float segmentInset = 5.0f;
// Height of the box that the handle drags map the curve through (any height: only x scales).
constexpr float stretchBoxHeight = 0.1f;
// Ctrl slows segment drags to this share.
constexpr float fineSegmentFactor = 0.05f;

const juce::String leftMark{"<"};
const juce::String rightMark{">"};

// Returns lo whenever lo exceeds hi, because the max is applied last.
float clampBetween(float v, float lo, float hi)
{
    return std::max(lo, std::min(hi, v));
}
} // namespace

// Opaque, so what lies behind it is not painted first; it takes no keyboard focus, so a click
// leaves focus where it was.
SEG_EDITOR::SEG_EDITOR()
{
    setOpaque(true);
    setTitle("Segments");
    setHelpText(helpText);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

// Until this runs, every handler treats the strip as having no curve; a null zoom means the
// unzoomed full width.
void SEG_EDITOR::attach(DATA_MANAGER& dm, ZOOM_H& zoomBar)
{
    data = &dm;
    zoom = &zoomBar;
}

// Null when there is no current curve or when it is switched off; presses, drags, wheel turns,
// moves and double clicks then do nothing.
CV_CURVE* SEG_EDITOR::editableCurve() const
{
    if (data == nullptr || data->currentCurve == nullptr || !data->currentCurve->isOn.load())
        return nullptr;
    return data->currentCurve;
}

// Maps a curve x in 0..1 to a strip x: unzoomed, 0.25 on a 400-pixel strip gives 100.
double SEG_EDITOR::stripX(double curveX) const
{
    return zoom != nullptr ? zoom->toView(curveX, (double)width) : (double)width * curveX;
}

// Clamped to ±1e6 before the cast, so a point far off screen under a deep zoom still fits an int.
int SEG_EDITOR::paintX(double curveX) const
{
    return (int)juce::jlimit(-paintLimit, paintLimit, stripX(curveX));
}

// Finds the curve editor as a sibling by its component ID; without a parent or such a sibling,
// nothing is repainted.
void SEG_EDITOR::repaintCurveEditor()
{
    if (auto* parent = getParentComponent())
        if (auto* editor = parent->findChildWithID("cv_editor"))
            editor->repaint();
}

// Tests pressPos rather than the current mouse position and returns the first every-third point
// within pointHitRadius of it, or -1 if there is none.
int SEG_EDITOR::findPointAtMouse() const
{
    if (data == nullptr || data->currentCurve == nullptr)
        return -1;
    const auto& points = data->currentCurve->points;
    for (int i = 0; i < points.size(); i += 3)
        if (std::abs(stripX(points[i].x) - (double)pressPos.x) < (double)pointHitRadius)
            return i;
    return -1;
}

// Returns the start i of the first segment, from point i to point i+3, whose span inset by five
// pixels at each end holds the press. With ends at 100 and 200, presses from 106 to 194 pick it.
int SEG_EDITOR::findSegmentAtMouse() const
{
    if (data == nullptr || data->currentCurve == nullptr)
        return -1;
    const auto& points = data->currentCurve->points;
    const auto x = (double)pressPos.x;
    for (int i = 0; i + 3 < points.size(); i += 3)
        if (stripX(points[i].x) + segmentInset < x && x < stripX(points[i + 3].x) - segmentInset)
            return i;
    return -1;
}

// The index is clamped into the points, and y is flipped so that a curve value of 1 is the strip's
// top. An empty curve gives the origin.
juce::Point<float> SEG_EDITOR::pointToScreen(int index) const
{
    if (data == nullptr || data->currentCurve == nullptr || data->currentCurve->points.empty())
        return {};
    const auto& points = data->currentCurve->points;
    const auto& p = points[juce::jlimit(0, points.size() - 1, index)];
    return {(float)stripX(p.x), (float)height * (1.0f - p.y)};
}

// Works from the given points without storing anything, so paint can lay out from its copy. The
// bar spans the first to last point's x, and each handle is centred on an end at 85% of the
// height: with ends at 50 and 350 and 15-pixel handles, half is 7, so the handles start at 43 and
// 343.
SEG_EDITOR::BAR_LAYOUT SEG_EDITOR::layoutFor(const POINTS& points) const
{
    BAR_LAYOUT layout{curveBar, leftHandle, rightHandle};
    if (points.empty())
        return layout;
    const int first = paintX(points[0].x);
    const int last = paintX(points.back().x);
    const int half = leftHandle.getWidth() / 2;
    const int centreY = (int)(0.85f * (float)height);
    layout.bar.setX(first);
    // A last point left of the first gives a bar of zero width, never a negative one.
    layout.bar.setWidth(std::max(0, last - first));
    layout.left.setX(first - half);
    layout.right.setX(last - half);
    layout.left.setY(centreY - layout.left.getHeight() / 2);
    layout.right.setY(centreY - layout.right.getHeight() / 2);
    return layout;
}

// Brings the stored bar and handles up to date with the live points before the hit tests.
void SEG_EDITOR::placeCurveBar()
{
    if (data == nullptr || data->currentCurve == nullptr)
        return;
    const auto layout = layoutFor(data->currentCurve->points);
    curveBar = layout.bar;
    leftHandle = layout.left;
    rightHandle = layout.right;
}

// The bar and handles take the bottom 30% of the height here; placeCurveBar sets their x later.
// The handle font fills that band and is at least one pixel high.
void SEG_EDITOR::resized()
{
    width = getWidth();
    height = getHeight();
    bounds = getLocalBounds();
    const int barTop = (int)(0.7f * (float)height);
    curveBar = {0, barTop, width, height - barTop};
    leftHandle = rightHandle = {0, barTop, (int)(1.5f * handleSize), height - barTop};
    handleFont = juce::Font((float)std::max(1, height - barTop), juce::Font::bold);
}

void SEG_EDITOR::recordUndoStep()
{
    data->pgm.storeUndoStep(KIND_CURVE);
}

// Spreads the curve so its first point lies at x 0 and its last at x 1: with ends at 0.2 and 0.6,
// a point at 0.4 goes to 0.5. A curve with fewer than two points is left as it is.
void SEG_EDITOR::normaliseCurve(CV_CURVE& curve)
{
    auto& points = curve.points;
    if (points.size() < 2)
        return;
    const float first = points[0].x, last = points.back().x;
    // A curve whose ends share one x has no extent to stretch.
    if (!(last > first))
        return;
    for (auto& p : points)
        p.x = (p.x - first) / (last - first);
    curve.clampPoints();
    curve.refresh();
    // The bar drag that follows starts from the stretched curve, not from the one pressed.
    curve.takeDragSnapshot();
}

// Each deletion shifts the later points down by one, so the same index is deleted again each time.
void SEG_EDITOR::deleteAt(CV_CURVE& curve, int index, int times)
{
    for (int i = 0; i < times; ++i)
        curve.deletePoint(index);
    repaintCurveEditor();
    picked = false;
    // Nothing stays pressed: the indices would now name the neighbours that took the places.
    pressedPoint = pressedSegment = -1;
}

// The tests run in order, so a handle wins over the bar. A left press on a point still goes on to
// the segment test, whereas a right press deletes the point and stops there.
void SEG_EDITOR::mouseDown(const juce::MouseEvent& e)
{
    auto* curve = editableCurve();
    if (curve == nullptr)
        return;
    recordUndoStep();
    // The edits below write the curve, which a load on another thread may write too.
    const juce::ScopedLock hold(data->pgm.stateLock);
    mousePos = pressPos = e.getPosition();
    // Drags measure from the press, so they start from this copy of the curve each time.
    curve->takeDragSnapshot();
    repaint();

    placeCurveBar();
    if (leftHandle.contains(pressPos))
    {
        leftGrabbed = true;
        repaint();
        return;
    }
    if (rightHandle.contains(pressPos))
    {
        rightGrabbed = true;
        return;
    }
    const bool rightButton = e.mods.isRightButtonDown();
    const bool leftButton = e.mods.isLeftButtonDown();
    if (curveBar.contains(pressPos))
    {
        // A right press on the bar first spreads the curve over 0..1 and then still grabs the bar
        // for sliding.
        if (rightButton)
            normaliseCurve(*curve);
        wholeGrabbed = true;
        return;
    }

    pressedPoint = findPointAtMouse();
    if (pressedPoint >= 0)
    {
        if (rightButton)
        {
            deleteAt(*curve, pressedPoint, 1);
            return;
        }
        if (leftButton)
            picked = true;
    }
    pressedSegment = findSegmentAtMouse();
    if (pressedSegment >= 0)
    {
        // Deleting the start point twice removes the segment's start and then its end point,
        // which took the start's place.
        if (rightButton)
            deleteAt(*curve, pressedSegment, 2);
        else if (leftButton)
            picked = true;
    }
}

// Places the pressed point at its snapshot position plus the drag. The vertical offset is a share
// of the strip height scaled by 0.1, so a 50-pixel drag upward on a 50-pixel strip raises the
// point by 0.1. The first point of the shaper curve stays where it is.
void SEG_EDITOR::dragPressedPoint(CV_CURVE& curve, float curveDx, bool fine)
{
    const int p = pressedPoint;
    if (data->currentCurveIndex == curve_role::shaper && p == 0)
        return;
    if (p >= curve.dragSnapshot.size())
        return;
    const auto& from = curve.dragSnapshot[p];
    const float curveDy = -(float)(mousePos.y - pressPos.y) / (float)std::max(1, height);
    const auto& tracker = data->mouseTracker;
    curve.dragPoint(p, from.x + curveDx, from.y + 0.1f * curveDy, width, std::max(1, editorHeight),
                    false, fine, tracker.horizontal && data->moveX,
                    tracker.vertical && data->moveY);
    repaintCurveEditor();
}

// Moves the segment's points together. The vertical offset is measured against the curve editor's
// height rather than the strip's, and Ctrl scales both axes down to 5%.
void SEG_EDITOR::dragPressedSegment(CV_CURVE& curve, float curveDx, bool fine)
{
    const int i = pressedSegment;
    const auto& points = curve.points;
    const int count = points.size();
    if (i + 3 >= count)
        return;
    int first = i, last = i + 3;
    // For Bezier segments the range widens to take in the neighbouring tangents: a segment from 3
    // to 6 moves points 2 to 7.
    const int type = points[i].segType;
    if (type == CV_BEZIER2 || type == CV_BEZIER1)
    {
        // The tangents that shape the joins move along, unless the next segment is a step,
        // whose tangents carry its level.
        if (i > 0)
            first = i - 1;
        if (i + 4 < count && points[i + 3].segType != CV_STEP)
            last = i + 4;
    }
    const float scale = fine ? fineSegmentFactor : 1.0f;
    const auto& tracker = data->mouseTracker;
    float dx = curveDx * scale;
    float dy = -(float)(mousePos.y - pressPos.y) / (float)std::max(1, editorHeight) * scale;
    // A drag the tracker finds vertical keeps x and a horizontal one keeps y; moveX and moveY can
    // also switch an axis off.
    if (tracker.vertical || !data->moveX)
        dx = 0.0f;
    if (tracker.horizontal || !data->moveY)
        dy = 0.0f;
    curve.moveSelection(first, last, dx, dy, {}, {}, false, false);
    repaintCurveEditor();
}

// Converts the pixel offset to curve units through the visible span: 100 pixels on a 400-pixel
// strip showing half the curve is 0.125.
void SEG_EDITOR::mouseDrag(const juce::MouseEvent& e)
{
    auto* curve = editableCurve();
    if (curve == nullptr || width <= 0)
        return;
    const juce::ScopedLock hold(data->pgm.stateLock);
    mousePos = e.getPosition();
    const double zoomSpan = zoom != nullptr ? zoom->visibleSpan() : 1.0;
    const auto curveDx = (float)((double)(mousePos.x - pressPos.x) / (double)width * zoomSpan);
    const bool fine = e.mods.isCtrlDown();
    const auto& snapshot = curve->dragSnapshot;
    const int last = curve->points.size() - 1;
    if (snapshot.empty() || last < 0)
        return;
    // The ends come from the snapshot, so each event restates the whole move from the press
    // instead of adding to the last one.
    const float firstX = snapshot[0].x, lastX = snapshot.back().x;
    const CV_RECT extent{firstX, 0.0f, lastX - firstX, stretchBoxHeight};

    if (rightGrabbed)
    {
        // The last point stays at or below 1 and at least minExtent right of the first: with ends
        // at 0.2 and 0.6, a drag of +0.5 maps the span 0.2..0.6 onto 0.2..1.
        const float newLast = std::min(1.0f, std::max(firstX + minExtent, lastX + curveDx));
        curve->moveSelection(0, last, 0.0f, 0.0f, extent,
                             {firstX, 0.0f, newLast - firstX, stretchBoxHeight}, true, false);
        repaintCurveEditor();
        repaint();
        return;
    }
    if (leftGrabbed)
    {
        // The mirror of the right handle: the first point stays at or above 0 and at least
        // minExtent left of the last.
        const float newFirst = std::max(0.0f, std::min(lastX - minExtent, firstX + curveDx));
        curve->moveSelection(0, last, 0.0f, 0.0f, extent,
                             {newFirst, 0.0f, lastX - newFirst, stretchBoxHeight}, true, false);
        repaintCurveEditor();
        repaint();
        return;
    }
    if (wholeGrabbed)
    {
        // Limited in curve units, after the zoom: the curve slides right up to either end.
        const float d = clampBetween(curveDx, -firstX, 1.0f - lastX);
        curve->moveSelection(0, last, d, 0.0f, {}, {}, false, false);
        repaintCurveEditor();
        updateCursor();
        return;
    }
    if (pressedPoint >= 0)
        dragPressedPoint(*curve, curveDx, fine);
    if (pressedSegment >= 0)
        dragPressedSegment(*curve, curveDx, fine);
    updateCursor();
}

void SEG_EDITOR::mouseUp(const juce::MouseEvent&)
{
    // The release ends the press's grab and pick whether or not the curve is still on (host
    // automation or a program slot may switch it off mid-drag): a grab left set would take the
    // next drag, a pick would keep its highlight.
    pressedPoint = pressedSegment = -1;
    picked = false;
    wholeGrabbed = leftGrabbed = rightGrabbed = false;
    repaint();
    repaintCurveEditor();
}

// Stretches by 0.05 times the wheel delta: the whole curve over the bar, otherwise the segment
// under the pointer, otherwise around the point under it. An undo step is stored only when a
// stretch runs.
void SEG_EDITOR::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* curve = editableCurve();
    if (curve == nullptr)
        return;
    const float k = 0.05f * wheel.deltaY;
    const auto at = e.getPosition();
    // The stretches read and write the curve, which a load on another thread may write too.
    const juce::ScopedLock hold(data->pgm.stateLock);
    placeCurveBar();
    if (curveBar.contains(at))
    {
        recordUndoStep();
        curve->stretchRange(k, -1, -1);
    }
    else
    {
        // The hit tests read pressPos, so the wheel's position is put there.
        pressPos = at;
        if (const int segment = findSegmentAtMouse(); segment >= 0)
        {
            recordUndoStep();
            curve->stretchRange(k, segment, segment + 4);
        }
        else if (const int point = findPointAtMouse(); point >= 0)
        {
            recordUndoStep();
            curve->stretchAroundPoint(k, point);
        }
    }
    repaint();
    repaintCurveEditor();
}

// Sets the curve editor's selection to the full-height box between the segment's ends, given in
// this strip's x, or to its union with an active selection when extending. The editor then
// collects the points inside it.
void SEG_EDITOR::selectSegmentInCurveEditor(int segment, bool extend)
{
    auto* editor = data->gui.cvEditor;
    const auto& points = data->currentCurve->points;
    if (editor == nullptr || segment + 3 >= points.size())
        return;
    const auto editorH = (float)editor->getHeight();
    const float top = std::min(editorH, 0.0f);
    const auto left = (float)stripX(points[segment].x);
    const auto right = (float)stripX(points[segment + 3].x);
    const juce::Rectangle<float> segmentBox{left, top, right - left, editorH - top};
    auto& selection = editor->selection;
    selection.box = extend && selection.active ? selection.box.getUnion(segmentBox) : segmentBox;
    selection.active = true;
    editor->collectSelectedPoints();
    repaintCurveEditor();
}

// Only a left double click on a segment selects, and Shift extends the selection; pressedSegment
// is cleared afterwards so no highlight stays.
void SEG_EDITOR::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown() || editableCurve() == nullptr)
        return;
    const juce::ScopedLock hold(data->pgm.stateLock);
    pressPos = e.getPosition();
    pressedSegment = findSegmentAtMouse();
    if (pressedSegment < 0)
        return;
    selectSegmentInCurveEditor(pressedSegment, e.mods.isShiftDown());
    pressedSegment = -1;
    repaint();
}

// Tests mousePos in the same order a press does: handles, then the bar, then the points within
// pointHitRadius.
void SEG_EDITOR::updateCursor()
{
    placeCurveBar();
    auto shape = juce::MouseCursor::NormalCursor;
    if (leftHandle.contains(mousePos))
        shape = juce::MouseCursor::LeftEdgeResizeCursor;
    else if (rightHandle.contains(mousePos))
        shape = juce::MouseCursor::RightEdgeResizeCursor;
    else if (curveBar.contains(mousePos))
        shape = juce::MouseCursor::DraggingHandCursor;
    else if (data != nullptr && data->currentCurve != nullptr)
    {
        const auto& points = data->currentCurve->points;
        for (int i = 0; i < points.size(); i += 3)
            if (std::abs(stripX(points[i].x) - (double)mousePos.x) < (double)pointHitRadius)
            {
                shape = juce::MouseCursor::CrosshairCursor;
                break;
            }
    }
    setMouseCursor(shape);
}

// Tracks the pointer only while it is over the strip and the curve is editable.
void SEG_EDITOR::mouseMove(const juce::MouseEvent& e)
{
    if (editableCurve() == nullptr || !hovered)
        return;
    const juce::ScopedLock hold(data->pgm.stateLock);
    mousePos = e.getPosition();
    updateCursor();
}

void SEG_EDITOR::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    if (data != nullptr && data->statusLineSetter)
        data->statusLineSetter(helpText);
}

void SEG_EDITOR::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    if (editableCurve() != nullptr)
        repaint();
}

// Copies the live points only when the lock is free at once; while another thread holds it, paint
// draws the last copy instead of waiting.
const SEG_EDITOR::POINTS& SEG_EDITOR::pointsToPaint()
{
    const juce::ScopedTryLock noLoadRunning(data->pgm.stateLock);
    if (noLoadRunning.isLocked())
        shownPoints.assign(data->currentCurve->points);
    return shownPoints;
}

// The background and outline are painted even without a curve; everything after them is scaled to
// 99% about the centre.
void SEG_EDITOR::paint(juce::Graphics& g)
{
    namespace c = curveAreaColours;
    g.setColour(c::segBackground);
    g.fillRect(bounds);
    g.setColour(c::segOutline);
    g.drawRect(getLocalBounds(), 1);
    if (data == nullptr || data->currentCurve == nullptr)
        return;

    const auto w = (float)width, h = (float)height;
    g.addTransform(juce::AffineTransform::scale(0.99f, 0.99f, 0.5f * w, 0.5f * h));

    const auto& points = pointsToPaint();
    // Markers take the upper half of the height, rounded up, centred at 40%: on a 40-pixel strip
    // they are 20 tall from y 6.
    const int markerHeight = height - height / 2;
    const int markerY = (int)(0.4f * h) - markerHeight / 2;
    const int segmentY = (int)(0.35f * h) - (int)(0.2f * h);
    const int segmentHeight = height - 2 * (int)(0.35f * h);
    for (int i = 0; i < points.size(); i += 3)
    {
        const int px = paintX(points[i].x);
        const juce::Rectangle<int> marker{px - 5, markerY, 10, markerHeight};
        g.setColour(c::segMarker);
        g.fillRect(marker);
        g.setColour(c::segMarkerOutline);
        g.drawRect(marker, 1);
        if (i == pressedPoint)
        {
            g.setColour(c::segPressedTint);
            g.fillRect(marker);
        }
        if (i + 3 < points.size())
        {
            const double next = juce::jlimit(-paintLimit, paintLimit, stripX(points[i + 3].x));
            // A segment bar starts 2 pixels past its start marker's right edge and stops 2 pixels
            // plus half of handleSize before the next point; segments too narrow for that are
            // skipped.
            const int from = px + 7;
            const int to = (int)(next - 2.0 - 0.5 * (double)handleSize);
            if (to > from)
            {
                const juce::Rectangle<int> bar{from, segmentY, to - from, segmentHeight};
                g.setColour(c::segSegment);
                g.fillRect(bar);
                if (i == pressedSegment)
                {
                    g.setColour(c::segPressedTint);
                    g.fillRect(bar);
                }
            }
        }
    }

    // Laid out from the painted copy, so the bar and handles line up with the markers drawn above.
    const auto layout = layoutFor(points);
    g.setColour(wholeGrabbed ? c::segCurveBarGrabbed : c::segCurveBar);
    g.fillRect(layout.bar);
    const std::tuple<juce::Rectangle<int>, bool, const juce::String*> handles[] = {
        {layout.left, leftGrabbed, &leftMark}, {layout.right, rightGrabbed, &rightMark}};
    for (const auto& [area, grabbed, mark] : handles)
    {
        g.setColour(grabbed ? c::segHandleGrabbed : c::segHandle);
        g.fillRect(area);
        g.setColour(c::segHandleOutline);
        g.drawRect(area, 1);
        drawFittedLabel(g, *mark, area, handleFont, juce::Justification::centred);
    }
}
