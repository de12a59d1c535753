#pragma once
// The segment strip between the curve editor and the zoom bar: one marker per main point of the
// current curve, a bar per segment, and under them a long bar over the whole curve with a handle
// at each end. Drags move a point, a segment or the whole curve, the handles stretch the curve
// from either end, the right button deletes, the wheel scales, a double click selects a segment
// in the curve editor. Its x axis follows the zoom bar's visible range. It edits only while the
// current curve is on; otherwise it is only painted. Message thread only.

#include "engine/curve.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;
class ZOOM_H;

class SEG_EDITOR : public juce::Component
{
  public:
    static constexpr const char* helpText =
        "Segments editor. Rclic: delete. wheel: scale. Dblc on bar to select segment +shift to "
        "extend.";
    // The shortest extent the handles leave between the curve's first and last point.
    static constexpr float minExtent = 0.025f;

    SEG_EDITOR();

    // Binds the engine's data and the zoom bar whose range the strip's x axis follows.
    void attach(DATA_MANAGER& dm, ZOOM_H& zoomBar);

    // Repaints the sibling "cv_editor".
    void repaintCurveEditor();
    // The first main point less than pointHitRadius from pressPos in x, else -1.
    int findPointAtMouse() const;
    // The first segment (its start index) whose inside, 5 pixels in from each end, holds
    // pressPos in x, else -1.
    int findSegmentAtMouse() const;
    // A point (index clamped to the curve) on the strip: x through the zoom, y = H (1 - y).
    juce::Point<float> pointToScreen(int index) const;
    // Curve x to strip x through the zoom bar's visible range.
    double stripX(double curveX) const;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    DATA_MANAGER* data = nullptr;
    ZOOM_H* zoom = nullptr;
    float handleSize = 10.0f;
    float pointHitRadius = 5.0f;
    // The last picking press: main point and segment (-1 none), and whether a pick is held.
    int pressedPoint = -1;
    int pressedSegment = -1;
    bool picked = false;
    bool wholeGrabbed = false, leftGrabbed = false, rightGrabbed = false;
    juce::Rectangle<int> bounds;
    int width = 0, height = 0;
    // The curve editor's height in pixels, set by the curve area's layout.
    int editorHeight = 0;
    juce::Point<int> mousePos, pressPos;
    bool hovered = false;
    // The long bar and its handles, placed under the curve's first and last point.
    juce::Rectangle<int> curveBar, leftHandle, rightHandle;

  private:
    // The current curve while it is on (the strip edits nothing otherwise).
    CV_CURVE* editableCurve() const;
    using POINTS = CV_POINT_LIST<CV_CURVE::maxPoints>;
    // Where the long bar and its handles lie for these points.
    struct BAR_LAYOUT
    {
        juce::Rectangle<int> bar, left, right;
    };
    BAR_LAYOUT layoutFor(const POINTS& points) const;
    // The current curve's points as painted. A MIDI slot switch may be loading a program on the
    // audio thread: the copy is renewed only while no load holds the state lock, otherwise the
    // last copy is painted again. Never waits.
    const POINTS& pointsToPaint();
    void placeCurveBar();
    void recordUndoStep();
    void normaliseCurve(CV_CURVE& curve);
    void deleteAt(CV_CURVE& curve, int index, int times);
    void dragPressedPoint(CV_CURVE& curve, float curveDx, bool fine);
    void dragPressedSegment(CV_CURVE& curve, float curveDx, bool fine);
    void selectSegmentInCurveEditor(int segment, bool extend);
    void updateCursor();
    // Strip x of a curve x as painted: held within a range whole pixels can hold.
    int paintX(double curveX) const;

    juce::Font handleFont;
    POINTS shownPoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SEG_EDITOR)
};
