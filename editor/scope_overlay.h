#pragma once
// The transparent layer over the scope: crosshair, readouts, zoom gestures and the scope's
// options. Wired by the editor window; it draws nothing until the overlay's own work arrives,
// so the scope below stays visible.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;
class ZOOM_H;

class SCOPE_OVERLAY : public juce::Component
{
  public:
    SCOPE_OVERLAY() = default;

    DATA_MANAGER* data = nullptr;
    ZOOM_H* zoomBar = nullptr;
};
