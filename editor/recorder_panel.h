#pragma once
// The curve recorder's panel. Its left 80 % draws the recorded loop with its playhead and a
// short fading trail; the rest is a level fader that records into the loop at the playhead
// while it is held. Left drag draws, a right click fills the loop at the pointer's level, a
// middle drag scales (right) and shifts (up) the whole curve, a double click clears it. Each
// press is one undo step of the recorder's section. The engine side (points, playback,
// recording) is TRECORDER's; the view's geometry and operations live here. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;

class RECORDER : public juce::Component
{
  public:
    RECORDER();

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Every point of the loop becomes the level, held within 0..1.
    void fillLevel(float level);
    // The pointer's height (0 at the bottom of the draw area, 1 at the top, held within 0..1)
    // into the points between the previous drawing step's column and this one, so a fast
    // stroke leaves no gaps. start begins a new stroke.
    void drawPoints(int x, int y, bool start);
    // A drag, by where it was pressed and the buttons held.
    void mouseEdit(const juce::MouseEvent& e);
    void paintView(juce::Graphics& g);
    void paintOff(juce::Graphics& g);
    // The per-frame repaint while the recorder runs: the strip the playhead crossed since the
    // last paint, and the fader's band between the value painted last and the current one.
    void repaintPlayback();

    DATA_MANAGER* data = nullptr;
    int lastIndex = 0;
    // Where the playhead and the current value were last painted.
    int playheadX = 0, valueY = 0;
    float uiScale = 1.0f;
    juce::Point<int> pressPosition;
    juce::Rectangle<int> fullBounds, drawArea, levelArea;
    int viewWidth = 0, viewHeight = 0;
    // The drawn curve, rebuilt when the points or the size change; room for the longest loop
    // is reserved at construction.
    juce::Path path;

  private:
    // The level under a pointer height in the panel, 0 at the bottom, 1 at the top.
    float levelAt(int y) const;
    void startRecording(int y);
    // y of a value in the draw area.
    float valueToY(float v) const;
    void rebuildPath(int count);
    void paintFrames(juce::Graphics& g, bool recording);

    juce::Font labelFont;
};
