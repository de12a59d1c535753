#include "editor/scope_zoom.h"
#include "basics/mouse_tracker.h"

#include <cmath>

void zoomAndPan(ZOOM_WINDOW& zoom, const MOUSE_TRACKER& tracker, const juce::MouseEvent& e,
                int width, float wheelDelta)
{
    if (width <= 0 || !std::isfinite(wheelDelta))
        return;
    const bool wheel = wheelDelta != 0.0f;
    const float px = wheel ? e.position.x : (float)juce::roundToInt(e.mouseDownPosition.x);
    float change = wheel ? wheelDelta : (tracker.vertical ? tracker.dyNorm * 5.0f : 0.0f);
    if (!std::isfinite(change))
        return;

    change *= zoom.size;
    if (change > 0.0f && zoom.minSize >= zoom.size - change)
        return;

    // The point under the mouse stays where it is; a mouse beyond an edge zooms around that edge.
    const float fraction = juce::jlimit(0.0f, 1.0f, px / (float)width);
    const float newEnd = zoom.end - (1.0f - fraction) * change;
    const float newStart = zoom.start + fraction * change;
    const float size = juce::jmin(juce::jmax(newEnd - newStart, zoom.minSize), 1.0f);

    // Only a drag scrolls: the tracker's last sideways step is the mouse arriving where the
    // wheel turns, and scrolling by it would move the point under the mouse (or off an edge).
    const float pan = !wheel && tracker.horizontal ? tracker.dxNorm * size : 0.0f;
    // Against an edge the window stops whole rather than shrinking.
    const float start =
        juce::jlimit(0.0f, 1.0f - size, newStart - (std::isfinite(pan) ? pan : 0.0f));
    zoom.size = size;
    zoom.offset = start;
    zoom.start = start;
    zoom.end = juce::jmin(1.0f, start + size);
}

void resetZoom(ZOOM_WINDOW& zoom)
{
    zoom.size = 1.0f;
    zoom.offset = 0.0f;
    zoom.start = 0.0f;
    zoom.end = 1.0f;
}
