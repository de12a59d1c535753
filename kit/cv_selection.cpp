// The curve editor's rubber-band selection: collecting the points inside the box, the eight
// handles that scale or move them, deleting and selecting all. Positions are editor pixels.

#include "kit/cv_editor.h"
#include "core/data_manager.h"

namespace
{
// Points come in threes: an index divisible by 3 is a main point and the next two are its
// tangents, so 6 is main while 7 and 8 are tangents.
bool isMain(int index)
{
    return index % 3 == 0;
}

// Rebuilds a rectangle from its edges; a pair that crossed meets in the middle.
juce::Rectangle<float> fromEdges(float left, float top, float right, float bottom)
{
    // jmax keeps width and height at zero or more: with left 50 and right 40 the rectangle spans
    // 50 to 50.
    return juce::Rectangle<float>::leftTopRightBottom(left, top, juce::jmax(left, right),
                                                      juce::jmax(top, bottom));
}
} // namespace

void CV_EDITOR::setSelectionFromDrag(bool fullHeight)
{
    const float w = (float)width, h = (float)height;
    // Both corners are clamped to the editor before the rectangle is built from them, and a
    // Rectangle built from two points orders them itself, so dragging up or left works too.
    const juce::Point<float> a{juce::jlimit(0.0f, w, downPos.x), juce::jlimit(0.0f, h, downPos.y)};
    const juce::Point<float> b{juce::jlimit(0.0f, w, (float)mousePos.x),
                               juce::jlimit(0.0f, h, (float)mousePos.y)};
    selection.active = true;
    selection.box = juce::Rectangle<float>(a, b);
    // Keeps the dragged x span but covers every row of the editor.
    if (fullHeight)
        selection.box = selection.box.withY(0.0f).withHeight(h);
}

void CV_EDITOR::collectSelectedPoints()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (!selection.active || data == nullptr)
        return;
    // The state lock is held while the points are bound and read, so the points cannot change
    // between the hit test and the segment check below.
    const juce::ScopedLock hold(data->pgm.stateLock);
    if (!bindCurve())
        return;
    auto& sel = selection;
    sel.selected.clear();
    // The box grown by one pixel on each side; right and bottom edges outside.
    const float x0 = sel.box.getX() - 1.0f, y0 = sel.box.getY() - 1.0f;
    const float x1 = x0 + juce::jmax(sel.box.getWidth() + 2.0f, 0.0f);
    const float y1 = y0 + juce::jmax(sel.box.getHeight() + 2.0f, 0.0f);
    for (int i = 0; i < pointCount; ++i)
    {
        const auto p = pointToScreen(i);
        if (p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1)
            sel.selected.push_back(i);
    }

    // Just the two tangents of a linear or step segment stand for the whole segment.
    if (sel.selected.size() == 2 && !isMain(sel.selected[0]) &&
        sel.selected[1] == sel.selected[0] + 1 && sel.selected[0] % 3 == 1)
    {
        // m is the main point before the two tangents: {4, 5} gives m = 3 and selects 3..6. The
        // check m + 3 < pointCount makes sure the closing main point exists.
        const int m = sel.selected[0] - 1;
        const int type = (*points)[m].segType;
        if ((type == CV_LINEAR || type == CV_STEP) && m + 3 < pointCount)
        {
            sel.selected = {m, m + 1, m + 2, m + 3};
            const float left = pointToScreen(m).x, right = pointToScreen(m + 3).x;
            sel.box = sel.box.withX(left).withWidth(right - left);
            // startBox is the base that later moves and resizes measure from, so it must match the
            // widened box.
            sel.startBox = sel.box;
            sel.ready = true;
            layoutSelectionHandles();
            lookUpHover();
            return;
        }
    }

    // A box that caught no points clears the whole selection, box included.
    if (sel.selected.empty())
    {
        resetSelection();
        return;
    }
    sel.ready = true;
    layoutSelectionHandles();
    lookUpHover();
}

void CV_EDITOR::hitTestSelectionHandles()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    static const juce::MouseCursor::StandardCursorType cursors[CV_SELECTION::numHandles] = {
        juce::MouseCursor::TopEdgeResizeCursor,   juce::MouseCursor::BottomEdgeResizeCursor,
        juce::MouseCursor::LeftEdgeResizeCursor,  juce::MouseCursor::RightEdgeResizeCursor,
        juce::MouseCursor::LeftRightResizeCursor, juce::MouseCursor::UpDownResizeCursor,
        juce::MouseCursor::LeftRightResizeCursor, juce::MouseCursor::UpDownResizeCursor};
    const auto at = mousePos.toFloat();
    // The grab is cleared on every test, so a press away from all handles grabs nothing. Handles
    // are tried in index order, and the first one containing the mouse wins where they overlap.
    selection.grabbedHandle = -1;
    for (int i = 0; i < CV_SELECTION::numHandles; ++i)
        if (selection.handles[(size_t)i].contains(at))
        {
            selection.grabbedHandle = i;
            // cursors is indexed by handle number, so its entries follow CV_SELECTION's handle
            // order.
            setMouseCursor(cursors[i]);
            return;
        }
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void CV_EDITOR::clampSelectionBox()
{
    auto& box = selection.box;
    // The size floor is applied after the intersection, so the box stays at least minSize even
    // when it is pressed against an edge.
    box = box.getIntersection(juce::Rectangle<float>(0.0f, 0.0f, (float)width, (float)height));
    box.setWidth(juce::jmax(box.getWidth(), selection.minSize));
    box.setHeight(juce::jmax(box.getHeight(), selection.minSize));
}

void CV_EDITOR::layoutSelectionHandles()
{
    auto& sel = selection;
    const auto& b = sel.box;
    const auto c = b.getCentre();
    auto centredOn = [](float w, float h, float x, float y) {
        return juce::Rectangle<float>(w, h).withCentre({x, y});
    };
    // Edge handles sit 4 px inside their edges and the other four sit 20 px from the centre; for a
    // box spanning x 100..200, the top handle is centred at x 150.
    sel.clearMarker = {b.getRight() - 20.0f, b.getY(), 20.0f, 20.0f};
    sel.handles[CV_SELECTION::top] = centredOn(15, 15, c.x, b.getY() + 4.0f);
    sel.handles[CV_SELECTION::bottom] = centredOn(15, 15, c.x, b.getBottom() - 4.0f);
    sel.handles[CV_SELECTION::left] = centredOn(15, 15, b.getX() + 4.0f, c.y);
    sel.handles[CV_SELECTION::right] = centredOn(15, 15, b.getRight() - 4.0f, c.y);
    sel.handles[CV_SELECTION::width] = centredOn(30, 15, c.x, c.y - 20.0f);
    sel.handles[CV_SELECTION::height] = centredOn(15, 30, c.x - 20.0f, c.y);
    sel.handles[CV_SELECTION::moveHorizontal] = centredOn(30, 15, c.x, c.y + 20.0f);
    sel.handles[CV_SELECTION::moveVertical] = centredOn(15, 30, c.x + 20.0f, c.y);
}

void CV_EDITOR::resetSelection()
{
    auto& sel = selection;
    sel.active = sel.ready = sel.moving = false;
    sel.box = sel.startBox = {};
    sel.grabbedHandle = -1;
    sel.selected.clear();
    lookUpHover();
}

void CV_EDITOR::lookUpHover()
{
    // While a selection is up the mouse tests only its handles: a point hovered before it came
    // up must take no wheel or drag. Once it is gone, the point under the mouse counts again at
    // once, not only after the next move.
    if (selection.active || !hover || data == nullptr)
    {
        hoveredIndex = -1;
        return;
    }
    // The nearest-point search reads the curve's points, so it runs under the same state lock.
    const juce::ScopedLock hold(data->pgm.stateLock);
    findNearestPoint();
    insertPointAtMouse(false);
}

void CV_EDITOR::moveSelectionBox()
{
    auto& sel = selection;
    // The offset is measured from the press point and applied to startBox, so motion never
    // accumulates across drag events.
    float dx = (float)mousePos.x - downPos.x;
    float dy = (float)mousePos.y - downPos.y;
    if (sel.grabbedHandle == CV_SELECTION::moveHorizontal)
        dy = 0.0f;
    else if (sel.grabbedHandle == CV_SELECTION::moveVertical)
        dx = 0.0f;
    sel.box = sel.startBox.translated(dx, dy);
    clampSelectionBox();
    layoutSelectionHandles();
    if (sel.selected.empty() || curve == nullptr)
        return;
    // The points follow the mouse even where the box stopped at an edge.
    const float span = (float)(zoomEnd() - zoomStart());
    curve->moveSelection(sel.selected.front(), sel.selected.back(),
                         dx / (float)juce::jmax(1, width) * span,
                         -dy / (float)juce::jmax(1, height), {}, {}, false, false);
}

void CV_EDITOR::resizeSelectionBox()
{
    auto& sel = selection;
    const int handle = sel.grabbedHandle;
    const float minSize = sel.minSize;

    // At its smallest, further motion in the narrowing direction moves the press point along,
    // so the box grows again as soon as the mouse turns back.
    if (data != nullptr && (handle == CV_SELECTION::width || handle == CV_SELECTION::height))
    {
        // Both scaling handles follow vertical motion, so dy drives the width handle as well as
        // the height handle.
        const int step = data->mouseTracker.dy;
        const float extent =
            handle == CV_SELECTION::width ? sel.box.getWidth() : sel.box.getHeight();
        if (step > 0 && extent <= minSize)
            downPos.y += (float)step;
    }

    const float dx = (float)mousePos.x - downPos.x;
    const float dy = (float)mousePos.y - downPos.y;
    const auto& s = sel.startBox;
    float left = s.getX(), right = s.getRight(), top = s.getY(), bottom = s.getBottom();
    // Scaling about the centre stops at the smallest size, centred where it was.
    auto symmetric = [minSize](float& lo, float& hi, float d)
    {
        const float centre = 0.5f * (lo + hi);
        lo += d;
        hi -= d;
        if (hi - lo < minSize)
        {
            lo = centre - 0.5f * minSize;
            hi = centre + 0.5f * minSize;
        }
    };
    switch (handle)
    {
    case CV_SELECTION::top:
        // The top edge stops minSize above the bottom edge; the other three single-edge cases hold
        // the same rule against their opposite edge.
        top = juce::jmin(s.getY() + dy, s.getBottom() - minSize);
        break;
    case CV_SELECTION::bottom:
        bottom = juce::jmax(s.getBottom() + dy, s.getY() + minSize);
        break;
    case CV_SELECTION::left:
        left = juce::jmin(s.getX() + dx, s.getRight() - minSize);
        break;
    case CV_SELECTION::right:
        right = juce::jmax(s.getRight() + dx, s.getX() + minSize);
        break;
    case CV_SELECTION::width:
        symmetric(left, right, dy);
        break;
    case CV_SELECTION::height:
        symmetric(top, bottom, dy);
        break;
    // The move handles, and no handle at all, leave the box alone here.
    default:
        return;
    }
    sel.box = fromEdges(left, top, right, bottom);
    clampSelectionBox();
    layoutSelectionHandles();
    if (sel.selected.empty() || curve == nullptr)
        return;

    // Only the axis the handle acts on is remapped, so scaling horizontally leaves the points' y
    // untouched.
    const bool mapX = handle == CV_SELECTION::left || handle == CV_SELECTION::right ||
                      handle == CV_SELECTION::width;
    const bool mapY = handle == CV_SELECTION::top || handle == CV_SELECTION::bottom ||
                      handle == CV_SELECTION::height;
    const float w = (float)juce::jmax(1, width), h = (float)juce::jmax(1, height);
    const float span = (float)(zoomEnd() - zoomStart());
    // x through the zoom; y as a fraction of the height from the top, as the curve expects.
    auto toCurve = [&](const juce::Rectangle<float>& r)
    {
        return CV_RECT{screenToCurveX(r.getX()), r.getY() / h, r.getWidth() / w * span,
                       r.getHeight() / h};
    };
    // No translation is passed; the curve maps the points from the old box to the new one, both in
    // curve units.
    curve->moveSelection(sel.selected.front(), sel.selected.back(), 0.0f, 0.0f,
                         toCurve(sel.startBox), toCurve(sel.box), mapX, mapY);
}

void CV_EDITOR::deleteSelectedPoints()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (!selection.active || selection.selected.empty() || data == nullptr)
        return;
    const juce::ScopedLock hold(data->pgm.stateLock);
    if (!bindCurve())
        return;
    // k counts the main points already removed; each removal drops 3 entries, so a later index
    // shifts down by 3 * k. With {3, 6, 9}, once 3 is gone the old 6 is found at 3. This relies on
    // selected ascending, which collectSelectedPoints guarantees.
    int k = 0;
    for (const int index : selection.selected)
    {
        if (!isMain(index))
            continue;
        const int a = index - 3 * k++;
        auto& pts = *points;
        const int count = pts.size();
        // Removal is skipped while two or fewer main points remain, so the curve always keeps at
        // least two.
        if (a < 0 || a >= count || !isMain(a) || curve->numMainPoints() <= 2)
            continue;
        // The first main point goes with the two tangents after it, the last with the two tangents
        // before it.
        if (a == 0)
            pts.erase(0, 3);
        else if (a == count - 1)
            pts.erase(count - 3, 3);
        else
            // The tangents either side now join the two neighbouring main points.
            pts.erase(a - 1, 3);
        // Segment rules are reapplied after each removal, before the next index is adjusted.
        curve->applySegmentRules();
    }
    // The point count changed, so the curve is bound again before the selection is reset.
    bindCurve();
    resetSelection();
}

void CV_EDITOR::selectAllPoints()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    {
        const juce::ScopedLock hold(data->pgm.stateLock);
        if (!bindCurve() || pointCount <= 0)
            return;
        const auto& pts = *points;
        // The box runs from the first point's x to the last point's x, and between the lowest and
        // highest y. y is flipped, so with h 400 a highest y of 0.75 puts the top edge at 100.
        float lowest = pts[0].y, highest = pts[0].y;
        for (const auto& p : pts)
        {
            lowest = juce::jmin(lowest, p.y);
            highest = juce::jmax(highest, p.y);
        }
        const float w = (float)width, h = (float)height;
        selection.box = fromEdges(w * pts[0].x, h * (1.0f - highest), w * pts[pointCount - 1].x,
                                  h * (1.0f - lowest));
        selection.active = true;
        // collectSelectedPoints takes the state lock again; JUCE's CriticalSection is re-entrant,
        // so nesting it here does not block.
        collectSelectedPoints();
    }
    // repaint runs after the lock is released.
    repaint();
}
