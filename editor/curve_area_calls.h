#pragma once
// Shows the whole curve: the toolbar's reset of the curve area's zoom. [message]

class ZOOM_H;

// ZOOM_H::setRange (0, 1), then ZOOM_H::repaintWithSegEditor.
void showWholeCurve(ZOOM_H* zoom);
