#pragma once
// The calls the toolbar and the keyboard shortcuts make into the curve area: the zoom bar's
// range and the curve editor's selection, hover and cursor. Each forwards to the named
// operation of the curve area's own components; where that operation is not there yet the call
// does only what its comment says, so the panels that call it work meanwhile. [message]

class CV_EDITOR;
class ZOOM_H;

// ZOOM_H::setRange (0, 1), then ZOOM_H::repaintWithSegEditor.
void showWholeCurve(ZOOM_H* zoom);
// CV_EDITOR::deleteSelectedPoints. For now: nothing (no selection exists yet).
void deleteSelectedCurvePoints(CV_EDITOR& editor);
// CV_EDITOR::selectAllPoints. For now: nothing.
void selectAllCurvePoints(CV_EDITOR& editor);
// CV_EDITOR::hoveredIndex: the point under the mouse, -1 when none. For now: -1.
int hoveredCurvePoint(const CV_EDITOR& editor);
// CV_EDITOR::updateMouseCursor. For now: nothing.
void updateCurveEditorCursor(CV_EDITOR& editor);
