/*
 * Resets the zoom bar to the full range; null does nothing.
 */
#include "editor/curve_area_calls.h"
#include "kit/zoom_h.h"

void showWholeCurve(ZOOM_H* zoom)
{
    if (zoom == nullptr)
        return;
    zoom->setRange(0.0, 1.0);
    zoom->repaintWithSegEditor();
}
