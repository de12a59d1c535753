#pragma once
// The scope at the top of the editor: one loop of the scope clock drawn from the scope history
// (main signal, side-chain and their sum, as one channel or a left/right or mid/side pair), with
// a decibel grid, quarter marks, an optional transport line and the envelope traces of the curve
// editor. It draws into an image it keeps and, with "Optimize paint" on, redraws only the strip
// that new audio changed since its last paint; the editor's refresh repaints the strips drawn
// since it last asked.
// Message thread only.

#include "core/data_manager.h"
#include "editor/trace_raster.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZOOM_H;

class SCOPE : public juce::Component
{
  public:
    // Samples of one history channel.
    static constexpr int historyLength = DATA_MANAGER::scopeLength;
    // Room for the widest trace: two path points per column at 1920 columns, plus the start and
    // the closing of the fill.
    static constexpr int reservedPathValues = 11538;
    static constexpr int reservedDots = 1024;
    // Samples per pixel never exceed this: a min/max column scans at most this many samples.
    static constexpr double maxSamplesPerPixel = 1024.0;
    // Columns on either side of the dirty strip whose extremes are read for the joints at its
    // edges.
    static constexpr int contextColumns = 5;

    SCOPE();
    // Binds the engine's data and the curve editor's zoom bar.
    void attach(DATA_MANAGER& dm, ZOOM_H& curveZoomBar);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Asks for the repaint that shows the newest audio: every strip drawn into the picture
    // since the last call (by the refresh's own paints and by any other, such as those under
    // the overlay's crosshair), or the whole scope when a full redraw is due or "Optimize paint"
    // is off. Called by the editor's per-frame refresh. [message]
    void repaintNewAudio();

    // The decibel grid: 0, -3, -6, -9, -12 and -144 dB above and below the centre line.
    void paintDbGrid(juce::Graphics& g);
    // Chooses channels, colours and styles and draws each trace.
    void paintTraces(juce::Graphics& g);
    // Draws one history channel through the zoom window over the dirty columns.
    void paintTrace(juce::Graphics& g, const SCOPE_SAMPLE* channel, bool baselineAtBottom);
    // The geometry of paintTrace over the dirty columns without drawing: from a sample per pixel
    // on the extremes of each column in columnRaster (columnsMode), else tracePath (and dots
    // when zoomed in very far). False when there is nothing to draw. Allocates nothing while
    // the reserved room suffices.
    bool buildTrace(const SCOPE_SAMPLE* channel, bool baselineAtBottom);

    // The x of a history index in the current loop and zoom window, held within a range a few
    // widths around the scope, so that any loop or zoom converts safely to pixels.
    double historyX(int index) const;
    // Whether the loop length and the zoom window give a usable mapping from samples to pixels.
    bool loopIsDrawable() const;

    DATA_MANAGER* data = nullptr;
    // The curve editor's zoom bar (the scope's own drawing does not use it).
    ZOOM_H* zoomBar = nullptr;
    juce::Rectangle<int> bounds;
    int width = 0, height = 0;
    juce::ColourGradient gradient;
    int transportX = 0;
    double traceCycleSamples = 1024.0;
    double traceZoomSize = 1.0, traceZoomOffset = 0.0;
    int traceWidth = 640;
    int traceTop = 0, traceBottom = 100;
    float traceScale = 1.0f;
    bool drawStroke = true, drawFill = true;
    float strokeThickness = 1.25f;
    juce::Colour refLineColour;
    juce::Colour strokeColour, fillColour;
    juce::Rectangle<int> dirtyArea;
    juce::Path tracePath;
    bool dotsMode = false;
    juce::Rectangle<int> dot{0, 0, 2, 3};
    juce::RectangleList<int> dots;
    // The trace is drawn as min/max columns (a sample per pixel or more), not as a path.
    bool columnsMode = false;
    TRACE_RASTER columnRaster;

    // The drawing state: the cached picture, the write index it shows up to, and the area the
    // last paint redrew.
    juce::Image scopeImage;
    int scopePrevWriteIndex = 0;
    juce::Rectangle<int> scopeDirtyArea;
    // What the paints have redrawn in the picture since the refresh last asked for it to be
    // shown: a paint shows only the area it was asked for, not always its own strip.
    juce::Rectangle<int> unshownArea;
    // The last dirty strip lay wholly outside the visible range: no trace was drawn.
    bool stripOffScreen = false;

  private:
    // The clock the scope follows: the Hz clock in Hz mode, else the host clock.
    const TCLOCK& scopeClock() const;
    // Loop length and zoom window as this paint uses them.
    void readLoop();
    void chooseDirtyArea(bool optimised);
    void paintQuarterMarks(juce::Graphics& g);
    void paintTransportLine(juce::Graphics& g, bool optimised);
    // The style every paint starts from: the loop and zoom it maps through, the main colours.
    void resetTraceStyle();
    // The signals shown: main, and with a side-chain the sum and the side-chain.
    void paintSignalTraces(juce::Graphics& g);
    // The envelopes the curve editor shows, over a veil: the LFO trigger's, the dynamics' level.
    void paintEnvelopeTraces(juce::Graphics& g);
    // The image follows the physical pixel scale it is shown at; a new image is redrawn whole.
    void matchImageScale(float physicalScale);
    void createImage();
    // y of a sample value for the trace being drawn, kept within a sane range around the scope.
    float traceY(float value) const;
    void buildColumns(const SCOPE_SAMPLE* channel, double spp, double start);
    void buildPath(const SCOPE_SAMPLE* channel, double spp, double start);
    void paintColumns(juce::Colour colour);

    double loopSamples = 0.0;
    double zoomStart = 0.0, zoomEnd = 1.0;
    float imageScale = 1.0f;
    bool imageIsNew = true;
    // Columns and baseline of the trace being built.
    int traceX0 = 0, traceXEnd = 0;
    float traceBaseY = 0.0f;
    double samplesPerPixel = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SCOPE)
};
