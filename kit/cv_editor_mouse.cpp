// The curve editor's mouse gestures. Every press records one undo step (KIND_CURVE) before
// anything changes; every handler but enter and exit does nothing while the current curve is off.
//
// The curves, the band split and the spectral settings are also written by a program-slot switch
// that MIDI runs on the audio thread under the state lock (which that thread only tries): each
// handler holds the lock while it reads or edits them, so a switch waits for the next block
// instead of meeting a half-done edit. What tells the host (the undo step's publishing, the
// cutoff parameter) and the menus run with the lock released, as the state manager requires.

#include "kit/cv_editor.h"
#include "basics/numeric.h"
#include "core/data_manager.h"
#include "core/processor.h"
#include "kit/status_line.h"
#include "kit/zoom_h.h"

#include <cmath>
#include <utility>

namespace
{
const char* const helpText = "Rc/Dblc: add/rem main pt. Rc on tan for tan menu. Wheel on tan seg "
                             "type. Mc for cv menu. CTRL: fine SHIFT: (un)tie";
} // namespace

bool CV_EDITOR::curveIsOn() const
{
    return curve != nullptr && curve->isOn.load(std::memory_order_relaxed);
}

bool CV_EDITOR::currentCurveIsOn() const
{
    return data != nullptr && data->currentCurve != nullptr &&
           data->currentCurve->isOn.load(std::memory_order_relaxed);
}

int CV_EDITOR::currentModule() const
{
    return data != nullptr ? data->currentCurveIndex.load(std::memory_order_relaxed) : -1;
}

void CV_EDITOR::reportCutoffToHost()
{
    auto* owner = dynamic_cast<KestrunAudioProcessor*>(data->processor);
    if (owner == nullptr || owner->cutoffParam == nullptr)
        return;
    const float fader = data->fftSettings.cutoffFader.load(std::memory_order_relaxed);
    owner->cutoffParam->setFromEditor(clamp01((fader + 1.0f) * 0.5f));
}

void CV_EDITOR::cutoffGesture(bool starting)
{
    auto* owner = dynamic_cast<KestrunAudioProcessor*>(data->processor);
    if (owner == nullptr || owner->cutoffParam == nullptr)
        return;
    if (starting)
        owner->cutoffParam->beginEditorGesture();
    else
        owner->cutoffParam->endEditorGesture();
}

void CV_EDITOR::mouseEnter(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    hover = true;
    showStatus(data, helpText);
}

void CV_EDITOR::mouseExit(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    hover = false;
    if (currentCurveIsOn())
        repaint();
}

void CV_EDITOR::mouseMove(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    const juce::ScopedLock hold(data->pgm.stateLock);
    if (!bindCurve() || !hover || !curveIsOn())
        return;
    mousePos = e.getPosition();
    if (selection.active)
    {
        hitTestSelectionHandles();
        return;
    }
    findNearestPoint();
    insertPointAtMouse(false);
    updateMouseCursor();
}

// The cutoff box (any button) and the band-edge labels (left button) of the magnitude module.
bool CV_EDITOR::pressCutoffOrBand(const juce::MouseEvent& e)
{
    if (currentModule() != curve_role::freq)
        return false;
    const auto box = cutoffBox.toNearestInt();
    if (box.contains(mousePos))
    {
        if (e.mods.isRightButtonDown())
        {
            data->fftSettings.cutoffFader.store(0.0f, std::memory_order_relaxed);
            data->updateCurveTables(curve_role::freq, -1);
            // The reset is an edit of the host parameter like a drag: the host must hear it.
            cutoffReportDue = true;
        }
        cutoffDrag = true;
        return true;
    }
    if (!e.mods.isLeftButtonDown() || hoveredIndex >= 0)
        return false;
    auto& split = data->fftSettings.bandSplit;
    for (int i = 0; i < BAND_SPLIT::numEdges; ++i)
    {
        // Only labels the band split drew are targets: the others keep a stale rectangle.
        if (!bandLabelShown[(size_t)i] || i >= split.numBands)
            continue;
        const auto& r = split.edges[(size_t)i].labelBounds;
        if (juce::Rectangle<int>(r.x, r.y, r.width, r.height).contains(mousePos))
        {
            draggedBand = i;
            bandGrabX = r.x + r.width;
            return true;
        }
    }
    return false;
}

void CV_EDITOR::mouseDown(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (!currentCurveIsOn() || !isLaidOut())
        return;
    data->pgm.storeUndoStep(KIND_CURVE);
    // The menu to show once the lock is released: -1 none, else the point index.
    int menuPoint = -1;
    bool fullMenu = false, tangentMenu = false;
    cutoffReportDue = false;
    {
        const juce::ScopedLock hold(data->pgm.stateLock);
        if (!bindCurve())
            return;
        editing = true;
        mousePos = e.getPosition();
        downPos = e.position;
        curve->takeDragSnapshot();
        pressGesture(e, menuPoint, fullMenu, tangentMenu);
    }
    if (cutoffDrag)
        cutoffGesture(true);
    if (std::exchange(cutoffReportDue, false))
        reportCutoffToHost();
    if (menuPoint < 0)
        return;
    if (tangentMenu)
        showCurveMenuAt(menuPoint);
    else
        showCurveMenu(menuPoint, fullMenu);
}

void CV_EDITOR::pressGesture(const juce::MouseEvent& e, int& menuPoint, bool& fullMenu,
                             bool& tangentMenu)
{
    if (pressCutoffOrBand(e))
        return;

    if (e.mods.isMiddleButtonDown())
    {
        fullMenu = hoveredIndex < 0;
        menuPoint = fullMenu ? 0 : CV_CURVE::mainPointIndex(hoveredIndex);
        return;
    }
    if (e.mods.isRightButtonDown())
    {
        // While a selection is active the mouse moves test only its handles: the point under a
        // right click is found here, or no press could ever reach the selection's delete.
        if (selection.active)
            findNearestPoint();
        if (selection.active && selection.box.contains(downPos) && hoveredIndex >= 0)
        {
            deleteSelectedPoints();
            findNearestPoint();
            repaint();
            return;
        }
        if (hoveredIndex >= 0 && CV_CURVE::isTangent(hoveredIndex))
        {
            tangentMenu = true;
            menuPoint = hoveredIndex;
            return;
        }
        if (hoveredIndex >= 0)
            curve->deletePoint(hoveredIndex);
        else
            insertPointAtMouse(true);
        // The list changed under the hover index.
        findNearestPoint();
        repaint();
        return;
    }
    if (!e.mods.isLeftButtonDown())
        return;
    if (drawAtMouse(e))
        return;
    if (!selection.active)
        return;
    if (selection.ready)
        selection.startBox = selection.box;
    if (selection.clearMarker.contains(downPos))
    {
        resetSelection();
        repaint();
        return;
    }
    hitTestSelectionHandles();
    if (selection.grabbedHandle >= 0)
        return;
    if (!selection.box.contains(downPos))
    {
        resetSelection();
        repaint();
        return;
    }
    selection.startBox = selection.box;
    selection.moving = true;
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

// Draw mode with no point under the mouse: the curve takes the mouse's height there.
bool CV_EDITOR::drawAtMouse(const juce::MouseEvent& e)
{
    if (!data->drawMode || hoveredIndex >= 0)
        return false;
    curve->drawValueAt(screenToCurveX(e.position.x), screenToCurveY(e.position.y));
    repaint();
    repaintSegEditor();
    return true;
}

void CV_EDITOR::dragCutoff()
{
    auto& fader = data->fftSettings.cutoffFader;
    const float dy = (float)data->mouseTracker.dy;
    fader.store(juce::jlimit(-1.0f, 1.0f, fader.load(std::memory_order_relaxed) - dy * 0.01f),
                std::memory_order_relaxed);
    data->updateCurveTables(curve_role::freq, -1);
    cutoffReportDue = true;
    repaint();
}

void CV_EDITOR::dragBandEdge()
{
    auto& fs = data->fftSettings;
    auto& edges = fs.bandSplit.edges;
    const double s = zoomStart(), e = zoomEnd();
    const float grabOffset = downPos.x - (float)bandGrabX;
    const double g = juce::jlimit(
        0.0, 1.0, ((double)((float)mousePos.x - grabOffset) / juce::jmax(1, width)) * (e - s) + s);
    const double logMin = std::log10((double)fs.minFreq);
    const double logMax = std::log10((double)fs.maxFreq);
    const float hz = (float)std::pow(10.0, logMin + g * (logMax - logMin));
    edges[(size_t)draggedBand].freq.store(hz, std::memory_order_relaxed);

    // The dragged edge stays the one dragged when the sort moves it past a neighbour.
    fs.bandSplit.sortEdges();
    int follow = draggedBand;
    if (edges[(size_t)follow].freq.load(std::memory_order_relaxed) != hz)
        for (int i = 0; i < BAND_SPLIT::numEdges; ++i)
            if (edges[(size_t)i].freq.load(std::memory_order_relaxed) == hz)
            {
                follow = i;
                break;
            }
    draggedBand = follow;
}

void CV_EDITOR::showTangentReadout(int index)
{
    const int m = CV_CURVE::mainPointIndex(index);
    if (m + 3 >= pointCount || !isPeriodicSegType((*points)[m].segType))
        return;
    const float* prm = (*points)[m].prm;
    const bool first = CV_CURVE::isFirstTangent(index);
    readoutText = first ? "Y amp: " + juce::String(2.0f * prm[seg_prm::amplitude] - 1.0f, 2) +
                              " X in: " + juce::String(prm[seg_prm::fadeInEnd], 2)
                        : "Y freq: " + juce::String(7.0f * prm[seg_prm::cycles] + 1.0f, 2) +
                              " X out: " + juce::String(prm[seg_prm::fadeOutStart], 2);
    const auto at = pointToScreen(index);
    const int offset = at.y < 30.0f ? 30 : -30;
    readoutBox = {(int)at.x - 100, (int)at.y + offset - 10, 200, 20};
    readoutAlpha = 1.0f;
}

void CV_EDITOR::mouseDrag(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (!currentCurveIsOn() || !isLaidOut())
        return;
    cutoffReportDue = false;
    {
        const juce::ScopedLock hold(data->pgm.stateLock);
        dragGesture(e);
    }
    if (std::exchange(cutoffReportDue, false))
        reportCutoffToHost();
}

void CV_EDITOR::dragGesture(const juce::MouseEvent& e)
{
    if (!bindCurve())
        return;
    mousePos = e.getPosition();

    if (cutoffDrag)
    {
        dragCutoff();
        return;
    }
    if (!e.mods.isLeftButtonDown())
    {
        repaint();
        repaintSegEditor();
        return;
    }
    if (drawAtMouse(e))
        return;
    if (draggedBand >= 0)
    {
        dragBandEdge();
        return;
    }
    if (selection.ready && selection.grabbedHandle >= 0)
    {
        if (selection.grabbedHandle <= CV_SELECTION::height)
            resizeSelectionBox();
        else
            moveSelectionBox();
        repaint();
        repaintSegEditor();
        return;
    }
    if (selection.active && selection.moving)
    {
        moveSelectionBox();
        repaint();
        repaintSegEditor();
        return;
    }
    if (hoveredIndex < 0)
    {
        setSelectionFromDrag(e.mods.isCtrlDown());
        repaint();
        repaintSegEditor();
        return;
    }
    if (hoveredIndex >= pointCount)
        return;
    // The shaper's first point is pinned to the origin.
    if (currentModule() == curve_role::shaper && hoveredIndex == 0)
        return;
    curve->dragPoint(hoveredIndex, screenToCurveX(e.position.x), screenToCurveY(e.position.y),
                     width, height, e.mods.isShiftDown() || data->linkTangents, e.mods.isCtrlDown(),
                     data->moveX, data->moveY);
    bindCurve();
    if (CV_CURVE::isTangent(hoveredIndex))
        showTangentReadout(hoveredIndex);
    repaint();
    repaintSegEditor();
}

void CV_EDITOR::mouseUp(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // The release ends whatever the press started, also when the curve was switched off
    // meanwhile (host automation, a program slot): a drag left open would take the next press
    // elsewhere (the cutoff, a band edge, a half-made band).
    cutoffDrag = false;
    draggedBand = -1;
    editing = false;
    selection.moving = false;
    if (data == nullptr)
        return;
    cutoffGesture(false);
    const juce::ScopedLock hold(data->pgm.stateLock);
    if (!bindCurve())
        return;
    // Only an edit of a curve that is on is finished; an off curve stays as it is.
    if (curveIsOn())
        curve->applySegmentRules();
    collectSelectedPoints();
    insertPointAtMouse(false);
    repaint();
    repaintSegEditor();
}

void CV_EDITOR::mouseDoubleClick(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (!currentCurveIsOn() || !isLaidOut())
        return;
    int tangentMenuPoint = -1;
    {
        const juce::ScopedLock hold(data->pgm.stateLock);
        if (!bindCurve())
            return;
        mousePos = e.getPosition();
        if (e.mods.isRightButtonDown() || selection.active)
            return;
        if (hoveredIndex >= 0 && CV_CURVE::isMainPoint(hoveredIndex))
        {
            curve->deletePoint(hoveredIndex);
            findNearestPoint();
            insertPointAtMouse(false);
            repaint();
            return;
        }
        if (hoveredIndex >= 0 && CV_CURVE::isTangent(hoveredIndex))
            tangentMenuPoint = hoveredIndex;
        else
        {
            const int index = insertPointAtMouse(true);
            if (index != -1)
            {
                curve->takeDragSnapshot();
                // Lifts the new point to the mouse's height; its x (taken without the zoom) is
                // not used.
                curve->dragPoint(index, e.position.x / (float)width,
                                 1.0f - e.position.y / (float)height, width, height, false, false,
                                 false, true);
            }
            findNearestPoint();
            insertPointAtMouse(false);
            repaint();
            return;
        }
    }
    showCurveMenuAt(tangentMenuPoint);
}

void CV_EDITOR::showSegTypeReadout(int index, float eventY)
{
    const float s = data->uiScale;
    const int type = (*points)[CV_CURVE::mainPointIndex(index)].segType;
    readoutText = CV_CURVE::segTypeNames[(size_t)juce::jlimit(0, CV_SEG_TYPE_COUNT - 1, type)];
    const auto at = pointToScreen(index);
    const int offset = 30.0f * s > eventY ? (int)(30.0f * s) : (int)(-30.0f * s);
    const int w = (int)(80.0f * s), h = (int)(20.0f * s);
    readoutBox =
        juce::Rectangle<int>(w, h).withCentre(juce::Point<int>((int)at.x, (int)at.y + offset));
    readoutAlpha = 1.0f;
}

void CV_EDITOR::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (!currentCurveIsOn() || !std::isfinite(wheel.deltaY))
        return;

    if (hoveredIndex >= 0)
    {
        data->pgm.storeUndoStep(KIND_CURVE);
        const juce::ScopedLock hold(data->pgm.stateLock);
        if (!bindCurve() || hoveredIndex >= pointCount)
            return;
        curve->wheelAt(hoveredIndex, wheel.deltaY * 0.05f);
        if (CV_CURVE::isMainPoint(hoveredIndex) || hoveredIndex >= points->size())
            return;
        bindCurve();
        showSegTypeReadout(hoveredIndex, e.position.y);
        // A new shape moves the tangents: the pointer follows the one it was on.
        const auto at = pointToScreen(hoveredIndex);
        juce::Desktop::setMousePosition(localPointToGlobal(at.toInt()));
        return;
    }

    if (zoom == nullptr)
        return;
    const double fine = e.mods.isCtrlDown() ? 0.1 : 1.0;
    const double s = zoom->start, end = zoom->end;
    const double d = -(double)wheel.deltaY * 0.5 * fine * (end - s);
    const double b = (double)e.position.x / juce::jmax(1, zoom->getWidth());
    zoom->setRange(s - d * b, end + d * (1.0 - b));
}
