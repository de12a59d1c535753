#pragma once
// The horizontal zoom bar of the curve area. Wired by the editor window; the range, the
// drawing and the gestures arrive with the zoom bar's own work.

#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>
#include <functional>

struct MOUSE_TRACKER;

class ZOOM_H : public juce::Component
{
  public:
    ZOOM_H();
    void paint(juce::Graphics& g) override;

    // Receives the help text when the mouse enters.
    std::function<void(const juce::String&)> onHelp;
    MOUSE_TRACKER* tracker = nullptr;

    // The visible range of the curve editors' x axis, 0 <= start <= end <= 1; span = end - start.
    double span = 1.0;
    double start = 0.0;
    double end = 1.0;

    // Clamps both ends into 0..1 (a reversed pair meets at its mean), stores the range and
    // repaints the bar and its sibling "cv_editor".
    void setRange(double newStart, double newEnd)
    {
        newStart = juce::jlimit(0.0, 1.0, std::isfinite(newStart) ? newStart : 0.0);
        newEnd = juce::jlimit(0.0, 1.0, std::isfinite(newEnd) ? newEnd : 1.0);
        if (newStart > newEnd)
            newStart = newEnd = 0.5 * (newStart + newEnd);
        start = newStart;
        end = newEnd;
        span = end - start;
        repaint();
        if (auto* parent = getParentComponent())
            if (auto* editor = parent->findChildWithID("cv_editor"))
                editor->repaint();
    }
};
