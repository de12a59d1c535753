#pragma once
// The scope's zoom and scroll gestures over its visible window (DATA_MANAGER::scopeZoom).

#include "engine/scope_settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct MOUSE_TRACKER;

// One wheel step (wheelDelta not 0) or one drag step (wheelDelta 0) over a scope `width` pixels
// wide. The wheel zooms by wheelDelta x size around the mouse (up zooms in) and never scrolls; a
// drag zooms by vertical motion around the point where it started and scrolls by horizontal
// motion (a drag to the right shows earlier positions, a drag across the editor's full width
// scrolls by one visible width). Zooming in stops at minSize, zooming out at the whole loop. The
// window keeps its width against either edge: start and end move together within 0..1, offset =
// start and size = end - start. [message]
void zoomAndPan(ZOOM_WINDOW& zoom, const MOUSE_TRACKER& tracker, const juce::MouseEvent& e,
                int width, float wheelDelta);

// The whole loop again (minSize kept).
void resetZoom(ZOOM_WINDOW& zoom);
