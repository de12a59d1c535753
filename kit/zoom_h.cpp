/*
 * Keeps start and end, the shown part of the curve's 0 .. 1 x axis, and a thumb flanked by two
 * handles that stand for that range on the track. setRange places the thumb from the range, while
 * handle drags move the geometry directly; both then pass through applyRange, which enforces the
 * minimum thumb width and reads the range back. The mouse tracker tells horizontal from vertical
 * motion: horizontally the thumb pans and the handles follow the pointer, vertically both zoom.
 * After each change the siblings with IDs "seg_editor" and "cv_editor" are repainted so they
 * follow the new range.
 */
#include "kit/zoom_h.h"
#include "basics/mouse_tracker.h"
#include "kit/curve_area_colours.h"
#include "kit/fitted_label.h"
#include "kit/zub_item_base.h"

#include <cmath>

namespace
{
// A tracker step so large that sixteen real steps cannot outweigh it: a handle drag stays
// horizontal until the ring has been refilled by real motion.
constexpr int horizontalBias = 0x01010101;
// A thumb this close to its minimum width counts as at the minimum (float geometry).
constexpr float minWidthTolerance = 1.0e-3f;
// The narrowest range the mapping divides by.
constexpr double narrowestSpan = 1.0e-6;

double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// Clamps to [lo, hi]; when the bounds cross, lo wins (a bar too small for its own limits).
float clampBetween(float v, float lo, float hi)
{
    // Example: v 4 with lo 5 and hi 3 gives min(3, 4) = 3, then max(5, 3) = 5.
    return std::max(lo, std::min(hi, v));
}
} // namespace

ZOOM_H::ZOOM_H()
{
    setOpaque(true);
    // Everything it draws lies within its bounds.
    setPaintingIsUnclipped(true);
    setTitle("Zoom");
    setHelpText(helpText);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    updateReadout();
}

double ZOOM_H::visibleSpan() const
{
    return std::max(span, narrowestSpan);
}

double ZOOM_H::toView(double x, double viewWidth) const
{
    // Example: start 0.25, span 0.5, view width 400: curve x 0.5 lands at 400 * 0.25 / 0.5 = 200.
    return viewWidth * (x - start) / visibleSpan();
}

double ZOOM_H::fromView(double px, double viewWidth) const
{
    return viewWidth > 0.0 ? start + px / viewWidth * visibleSpan() : start;
}

void ZOOM_H::setRange(double newStart, double newEnd)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    double s = std::isfinite(newStart) ? clamp01(newStart) : 0.0;
    double e = std::isfinite(newEnd) ? clamp01(newEnd) : 1.0;
    if (s > e)
        s = e = 0.5 * (s + e);
    start = s;
    end = e;
    span = e - s;
    // The thumb is placed first and applyRange then reads the range back from it, so a range
    // narrower than the minimum thumb comes out wider.
    placeThumbFromRange();
    applyRange();
    repaintWithSegEditor();
}

void ZOOM_H::repaintWithSegEditor()
{
    repaint();
    repaintSibling("seg_editor");
}

void ZOOM_H::showWholeCurve()
{
    setRange(0.0, 1.0);
    repaintWithSegEditor();
}

void ZOOM_H::repaintSibling(const char* componentId)
{
    if (auto* parent = getParentComponent())
        if (auto* sibling = parent->findChildWithID(componentId))
            sibling->repaint();
}

void ZOOM_H::placeThumbFromRange()
{
    const float length = std::max(0.0f, trackLength());
    const auto s = (float)start, e = (float)end;
    // Example: length 300, handle width 10, range 0.2 .. 0.6: left handle at 60, thumb from 70 to
    // 190, right handle at 190; the thumb takes the middle 90 percent of the height.
    leftHandle = {length * s, 0.0f, handleWidth, trackHeight};
    thumb = {length * s + handleWidth, 0.05f * trackHeight, std::max(0.0f, length * (e - s)),
             0.9f * trackHeight};
    rightHandle = {length * e + handleWidth, 0.0f, handleWidth, trackHeight};
}

void ZOOM_H::placeHandlesAroundThumb()
{
    leftHandle.setX(thumb.getX() - handleWidth);
    rightHandle.setX(thumb.getRight());
    // A thumb pushed past either end keeps its handle on the track and gives up width instead.
    if (leftHandle.getX() < 0.0f)
    {
        leftHandle.setX(0.0f);
        thumb.setLeft(handleWidth);
    }
    if (rightHandle.getRight() > trackWidth)
    {
        rightHandle.setX(trackWidth - handleWidth);
        thumb.setRight(trackWidth - handleWidth);
    }
}

void ZOOM_H::applyRange()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const float length = trackLength();
    // Before the first layout the track has no length: the range stays as it was set (dividing
    // by the length would make it NaN).
    if (length > 0.0f)
    {
        if (thumb.getWidth() < minThumbWidth)
        {
            // Widened where it stands, but never past the track's end, so a range at 1 keeps a
            // pixel too.
            const float widthPx = std::min(minThumbWidth, length);
            const float x =
                clampBetween(thumb.getX(), handleWidth, trackWidth - handleWidth - widthPx);
            thumb.setX(x);
            thumb.setWidth(widthPx);
            placeHandlesAroundThumb();
        }
        start = clamp01((double)(thumb.getX() - handleWidth) / (double)length);
        end = clamp01((double)(thumb.getRight() - handleWidth) / (double)length);
        end = std::max(start, end);
    }
    span = end - start;
    updateReadout();
    repaintSibling("seg_editor");
    repaintSibling("cv_editor");
}

void ZOOM_H::updateReadout()
{
    // Example: span 0.25 and start 0.5 read "zoom: 400 %  scroll: 50".
    const double percent = 100.0 / visibleSpan();
    readout = "zoom: " + juce::String((juce::int64)std::lround(percent)) + " % " +
              " scroll: " + juce::String((juce::int64)std::lround(100.0 * start));
}

void ZOOM_H::panOrZoom(double x, bool scaledBySpan, bool fine)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (tracker == nullptr)
        return;
    const double k = fine ? 0.1 : 1.0;
    double s = start, e = end;
    if (tracker->horizontal)
    {
        // Horizontal motion pans: d is clamped so start never drops below 0 nor end passes 1; with
        // start 0.1, end 0.5 and d 0.3, d becomes 0.1 and the range 0 .. 0.4.
        double d = -(double)tracker->dxNorm * k;
        if (scaledBySpan)
            d *= span;
        // A scroll stops at either end of the axis.
        d = std::min(d, s);
        d = std::max(d, e - 1.0);
        s -= d;
        e -= d;
    }
    else if (tracker->vertical)
    {
        // A positive dyNorm narrows the range, so at the minimum thumb width it is ignored.
        if (thumb.getWidth() <= minThumbWidth + minWidthTolerance && tracker->dyNorm > 0.0f)
            return;
        // Vertical motion zooms around x: with x 0.25 and c 0.01, start gains 0.02 and end loses
        // 0.06, so the point a quarter of the way along the range stays put.
        const double c = (double)tracker->dyNorm * span * k;
        s += 8.0 * c * x;
        e -= 8.0 * c * (1.0 - x);
    }
    setRange(s, e);
}

void ZOOM_H::biasTrackerHorizontal(bool resetPosition)
{
    if (tracker == nullptr)
        return;
    auto& t = *tracker;
    if (resetPosition)
    {
        // The reset drops whatever motion the tracker had measured, so the press starts from zero
        // deltas; the filled ring then makes the next readings horizontal.
        t.prevX = t.x;
        t.prevY = t.y;
        t.dx = t.dy = 0;
        t.dxNorm = t.dyNorm = 0.0f;
    }
    t.horizontal = true;
    t.vertical = false;
    for (int i = 0; i < MOUSE_TRACKER::ringLength; ++i)
    {
        t.ringX[i] = horizontalBias;
        t.ringY[i] = 0;
    }
}

void ZOOM_H::movePointer(const juce::MouseEvent& e, juce::Point<float> screenPosition)
{
    // Only a bar on screen moves the pointer (a bar painted off screen has no pointer to move).
    if (isShowing() && getPeer() != nullptr)
    {
        auto source = e.source;
        source.setScreenPosition(screenPosition);
    }
}

void ZOOM_H::recentrePointer(const juce::MouseEvent& e, const juce::Rectangle<float>& handle)
{
    const auto centre = localPointToGlobal(juce::Point<float>(handle.getCentreX(), 0.0f));
    movePointer(e, {centre.x, e.source.getScreenPosition().y});
}

void ZOOM_H::mouseEnter(const juce::MouseEvent&)
{
    if (onHelp)
        onHelp(helpText);
}

void ZOOM_H::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        setRange(0.0, 1.0);
        repaintWithSegEditor();
        return;
    }
    const auto at = e.position;
    if (leftHandle.contains(at) || rightHandle.contains(at))
    {
        const bool left = leftHandle.contains(at);
        // The pointer jumps to the handle's centre so later moves are measured from it; the bias
        // is laid again, without reset, on the first drag.
        biasTrackerHorizontal(true);
        handleBiasPending = true;
        (left ? leftActive : rightActive) = true;
        movePointer(e, localPointToGlobal((left ? leftHandle : rightHandle).getCentre()));
        setMouseCursor(left ? juce::MouseCursor::LeftEdgeResizeCursor
                            : juce::MouseCursor::RightEdgeResizeCursor);
    }
    else if (thumb.contains(at))
    {
        // The press point, as a fraction of the track width, becomes the centre that a vertical
        // thumb drag zooms around.
        anchor = trackWidth > 0.0f ? (double)(at.x / trackWidth) : 0.5;
        wasPanning = false;
        thumbActive = true;
        setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    }
}

void ZOOM_H::dragHandleVertically(float step)
{
    // The move is 3 * step * span pixels, so at a narrower range the same mouse motion moves the
    // end fewer pixels.
    const auto scaled = 3.0f * step * (float)span;
    if (leftActive)
    {
        // The right end moves; the held left end stays.
        const float delta = std::max(scaled, minThumbWidth - thumb.getWidth());
        float right = std::max(thumb.getRight() + delta, thumb.getX());
        right = std::min(right, trackWidth - handleWidth);
        thumb.setRight(right);
        rightHandle.setX(right);
    }
    else if (rightActive)
    {
        const float delta = std::min(-scaled, thumb.getWidth() - minThumbWidth);
        float left = std::min(thumb.getX() + delta, rightHandle.getX());
        left = std::max(left, handleWidth);
        thumb.setLeft(left);
        leftHandle.setX(left - handleWidth);
    }
}

void ZOOM_H::followWithHandle(float mouseX)
{
    const float half = 0.5f * handleWidth;
    if (leftActive)
    {
        // The handle centres on the pointer, kept at least one pixel plus a handle's width away
        // from the other handle's centre and inside the track.
        const float centre =
            clampBetween(mouseX, half, rightHandle.getCentreX() - handleWidth - 1.0f);
        leftHandle.setX(centre - half);
        thumb.setLeft(leftHandle.getRight());
    }
    else if (rightActive)
    {
        const float centre =
            clampBetween(mouseX, leftHandle.getRight() + half + 1.0f, trackWidth - half);
        rightHandle.setX(centre - half);
        thumb.setRight(rightHandle.getX());
    }
}

void ZOOM_H::mouseDrag(const juce::MouseEvent& e)
{
    if (!(leftActive || rightActive || thumbActive))
        return;
    if (handleBiasPending)
    {
        biasTrackerHorizontal(false);
        handleBiasPending = false;
    }
    const bool fine = e.mods.isCtrlDown();
    const float k = fine ? 0.1f : 1.0f;
    // The tracker's dy, doubled and with its sign flipped; a positive step widens the range.
    const float step = tracker != nullptr ? -2.0f * k * (float)tracker->dy : 0.0f;
    const bool vertical = tracker != nullptr && tracker->vertical;
    const float x = e.position.x;

    if (vertical)
    {
        // After vertical motion the pointer has drifted from the handle; the next horizontal move
        // only puts it back on the handle's centre.
        recentrePending = true;
        const bool allowed = (step < 0.0f && thumb.getWidth() > minThumbWidth) ||
                             (step > 0.0f && thumb.getWidth() < trackLength());
        if (allowed)
        {
            if (thumbActive)
            {
                // A thumb drag that was panning and has moved mostly sideways overall re-anchors
                // at the pointer and skips this event instead of zooming around the old anchor.
                if (wasPanning && std::abs(e.getDistanceFromDragStartY()) <
                                      std::abs(e.getDistanceFromDragStartX()))
                {
                    wasPanning = false;
                    anchor = trackWidth > 0.0f ? (double)(x / trackWidth) : 0.5;
                    return;
                }
                panOrZoom(anchor, true, fine);
                showReadout = true;
                return;
            }
            dragHandleVertically(step);
        }
    }
    else
    {
        if (leftActive || rightActive)
        {
            if (recentrePending)
            {
                recentrePointer(e, leftActive ? leftHandle : rightHandle);
                recentrePending = false;
                return;
            }
            followWithHandle(x);
        }
        else
        {
            wasPanning = true;
            // Panning stops while the pointer is over a handle's zone and the range already
            // touches that end.
            const bool pastStart = x < handleWidth && start <= 0.0;
            const bool pastEnd = x > trackWidth - handleWidth && end >= 1.0;
            if (!(pastStart || pastEnd))
            {
                panOrZoom(trackWidth > 0.0f ? (double)(x / trackWidth) : 0.5, false, fine);
                showReadout = true;
            }
            return;
        }
    }
    showReadout = true;
    // Handle moves changed the geometry only; applyRange turns it back into the range.
    applyRange();
    repaintWithSegEditor();
}

void ZOOM_H::mouseUp(const juce::MouseEvent&)
{
    leftActive = rightActive = thumbActive = false;
    showReadout = false;
    handleBiasPending = false;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

void ZOOM_H::mouseDoubleClick(const juce::MouseEvent&)
{
    setRange(0.0, 1.0);
    repaintWithSegEditor();
}

void ZOOM_H::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const double k = e.mods.isCtrlDown() ? 0.1 : 1.0;
    // Example: deltaY 0.2 and span 0.5 give d = -0.05; over the thumb with the mouse at 0.4 of the
    // track, start gains 0.02 and end loses 0.03, a zoom in.
    const double d = -0.5 * (double)wheel.deltaY * k * span;
    double s = start, en = end;
    const auto at = e.position;
    // Over the thumb the change splits around the mouse; over a handle only the far end moves, the
    // end for the left handle and the start for the right.
    if (thumb.contains(at))
    {
        // Wheel up zooms in around the mouse.
        const double g = trackWidth > 0.0f ? (double)(at.x / trackWidth) : 0.5;
        en += (1.0 - g) * d;
        s -= g * d;
    }
    else if (leftHandle.contains(at))
        en += d;
    else if (rightHandle.contains(at))
        s -= d;
    setRange(s, en);
    showReadout = true;
    repaint();
}

void ZOOM_H::resized()
{
    trackWidth = (float)getWidth();
    trackHeight = (float)getHeight();
    // Example: a 500 pixel bar gives 15, odd, so 16.
    handleWidth = 0.03f * trackWidth;
    // An even integer part keeps the handles on whole pixels at the usual sizes.
    if (((int)handleWidth) % 2 == 1)
        handleWidth += 1.0f;
    setRange(start, end);
}

void ZOOM_H::paint(juce::Graphics& g)
{
    namespace c = curveAreaColours;
    const int w = getWidth(), h = getHeight();
    const int shadeTop = (int)(0.2f * (float)h);

    // Unclipped painting: fillAll would cover the siblings too.
    g.setColour(c::zoomTrack);
    g.fillRect(getLocalBounds());
    g.setColour(c::zoomShade);
    g.fillRect(0, 0, w, shadeTop);
    g.fillRect(0, shadeTop, (int)(0.005f * (float)w), h - shadeTop);
    g.setColour(c::zoomOutline);
    g.drawRect(getLocalBounds(), 1);

    g.setColour(thumbActive ? c::zoomThumbHeld : c::zoomThumb);
    g.fillRect(thumb);

    const std::pair<const juce::Rectangle<float>*, bool> handles[] = {{&leftHandle, leftActive},
                                                                      {&rightHandle, rightActive}};
    for (const auto& [handle, held] : handles)
    {
        g.setColour(held ? c::zoomHandleHeld : c::zoomHandle);
        g.fillRect(*handle);
        g.setColour(held ? c::zoomHandleOutlineHeld : c::zoomHandleOutline);
        g.drawRect(*handle, 1.0f);
    }

    g.setColour(c::zoomShade);
    g.fillRect((int)rightHandle.getRight(), shadeTop, (int)(0.003f * (float)w), h - shadeTop);

    if (showReadout)
    {
        g.setColour(c::zoomReadout);
        drawFittedLabel(g, readout, getLocalBounds(), zubSharedFonts()[1],
                        juce::Justification::centred);
    }

    if (thumbActive && tracker != nullptr && tracker->vertical)
    {
        g.setColour(c::zoomAnchor);
        g.fillRect((int)((double)w * anchor), 0, 1, h);
    }
}
