#include "editor/curve_area_calls.h"
#include "kit/cv_editor.h"
#include "kit/zoom_h.h"

void showWholeCurve(ZOOM_H* zoom)
{
    if (zoom == nullptr)
        return;
    zoom->setRange(0.0, 1.0);
    zoom->repaintWithSegEditor();
}

void deleteSelectedCurvePoints(CV_EDITOR&) {}

void selectAllCurvePoints(CV_EDITOR&) {}

int hoveredCurvePoint(const CV_EDITOR&)
{
    return -1;
}

void updateCurveEditorCursor(CV_EDITOR&) {}
