#pragma once
// The horizontal zoom and scroll bar under the curve editor. It holds the visible part of the
// curves' x axis as [start, end] inside [0, 1], drawn as a thumb between two handles: horizontal
// drags scroll or move one end, vertical drags zoom, the wheel zooms, a right click or a double
// click shows everything again. The curve editor, the segment strip and the scope overlay map x
// through this range, so the range fields are public.
//
// After every operation: 0 <= start <= end <= 1, span = end - start, the handles touch the
// thumb, and the thumb lies within [hw, width - hw] and is at least one pixel wide once the bar
// has been laid out. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>
#include <functional>

struct MOUSE_TRACKER;

class ZOOM_H : public juce::Component
{
  public:
    static constexpr float minThumbWidth = 1.0f;
    static constexpr const char* helpText =
        "Scope scroller | clic + up/down = (un)zoom, LR = scroll, rightclic = reset";

    ZOOM_H();

    // Clamps to [0, 1] (a start beyond the end takes the mean for both), places the thumb, takes
    // the range back from it and repaints the bar and the segment strip.
    void setRange(double newStart, double newEnd);
    // Repaints the bar and its sibling "seg_editor".
    void repaintWithSegEditor();
    // The whole curve: setRange (0, 1), then repaintWithSegEditor (the toolbar's reset). [message]
    void showWholeCurve();
    // Derives the range from the thumb, widening a thumb under one pixel first. While the track
    // has no length (before the first layout) the range is kept as it is.
    void applyRange();
    // One drag step of the thumb driven by the mouse tracker: a horizontal step scrolls (scaled
    // by the span when asked), a vertical step zooms around x (a proportion of the width).
    void panOrZoom(double x, bool scaledBySpan, bool fine);

    // The visible range as a view `viewWidth` pixels wide shows it: curve x to pixel and back.
    // A range of no width counts as the narrowest one, so neither direction divides by zero.
    double toView(double x, double viewWidth) const;
    double fromView(double px, double viewWidth) const;
    double visibleSpan() const;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The readout as painted: "zoom: <100 / span> %  scroll: <100 start>".
    const juce::String& getReadout() const { return readout; }

    // Receives the help text when the mouse enters.
    std::function<void(const juce::String&)> onHelp;
    MOUSE_TRACKER* tracker = nullptr;
    bool showReadout = false;
    double span = 1.0;
    double start = 0.0, end = 1.0;
    // The proportion of the width around which vertical thumb drags zoom.
    double anchor = 0.5;
    // Set by every vertical drag step: the next horizontal step on a handle first brings the
    // pointer back onto that handle.
    bool recentrePending = false;
    // The thumb drag has scrolled horizontally.
    bool wasPanning = false;
    // Geometry from resized: the track's size and the handles' width hw.
    float trackWidth = 0.0f, trackHeight = 0.0f, handleWidth = 0.0f;
    juce::Rectangle<float> leftHandle, rightHandle, thumb;
    bool leftActive = false, rightActive = false, thumbActive = false;

  private:
    // The track's length between the two handles: width - 2 hw.
    float trackLength() const { return trackWidth - 2.0f * handleWidth; }
    void placeThumbFromRange();
    void placeHandlesAroundThumb();
    void repaintSibling(const char* componentId);
    // Prepares the tracker so that a handle drag counts as horizontal until 16 real steps
    // outweigh it.
    void biasTrackerHorizontal(bool resetPosition);
    void dragHandleVertically(float step);
    void followWithHandle(float mouseX);
    void movePointer(const juce::MouseEvent& e, juce::Point<float> screenPosition);
    void recentrePointer(const juce::MouseEvent& e, const juce::Rectangle<float>& handle);
    void updateReadout();

    juce::String readout;
    // The first drag step of a handle gesture renews the tracker's horizontal bias: the editor
    // resets the tracker after this bar has seen the press.
    bool handleBiasPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZOOM_H)
};
