#pragma once
// The curve editor: draws and edits the curve of the current module (DATA_MANAGER::currentCurve)
// through the visible range of the curve area's zoom bar, with the analysis displays of the
// spectral modules behind it. Every edit of points is one CV_CURVE operation; every press records
// one undo step (KIND_CURVE) first. Message thread only.
//
// The work is split by concern: mapping, hit tests and insertion (cv_editor.cpp), the mouse
// gestures (cv_editor_mouse.cpp), painting (cv_editor_paint.cpp), the rubber-band selection
// (cv_selection.cpp), the spectrum displays (cv_spectrum.cpp) and the curve menu
// (cv_editor_menu.cpp).

#include "basics/roles.h"
#include "engine/curve.h"
#include "engine/spectrogram.h"
#include "kit/cv_selection.h"
#include "kit/fitted_label.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

class DATA_MANAGER;
class SEG_EDITOR;
class ZOOM_H;

// A text made from numbers, rebuilt only when the numbers change: the painter draws it on every
// frame without building a string each time.
template <size_t N> class CV_CACHED_TEXT
{
  public:
    template <typename BUILD>
    const juce::String& get(const std::array<double, N>& key, BUILD&& build)
    {
        // Compared bit for bit, so a NaN key does not rebuild on every frame.
        if (!valid || std::memcmp(key.data(), lastKey.data(), sizeof(double) * N) != 0)
        {
            text = build();
            lastKey = key;
            valid = true;
        }
        return text;
    }
    // The text last built.
    const juce::String& current() const { return text; }

  private:
    std::array<double, N> lastKey{};
    bool valid = false;
    juce::String text;
};

// Where the analysis displays put their bars: filled rectangles in editor pixels, under the
// paint's transform. A graphics context draws them; the kept live layer records them.
class CV_BARS
{
  public:
    enum Kind
    {
        spectrum,
        outOfPhase,
        inPhase
    };
    virtual ~CV_BARS() = default;
    // `order` grows along the axis within a kind and names the same bar from frame to frame;
    // `argb` is the colour as juce::Colour holds it (not premultiplied).
    virtual void bar(juce::Rectangle<float> area, juce::uint32 argb, int order, int kind) = 0;
};

class CV_GRAPHICS_BARS : public CV_BARS
{
  public:
    explicit CV_GRAPHICS_BARS(juce::Graphics& context) : g(context) {}
    void bar(juce::Rectangle<float> area, juce::uint32 argb, int, int) override
    {
        if (argb != last)
        {
            g.setColour(juce::Colour(argb));
            last = argb;
        }
        g.fillRect(area);
    }

  private:
    juce::Graphics& g;
    juce::uint32 last = 0x00000001;
};

class CV_LIVE_LAYERS;

class CV_EDITOR : public juce::Component
{
  public:
    static constexpr int numBins = 8193;

    CV_EDITOR();
    ~CV_EDITOR() override;

    // Binds the engine's data, the zoom bar whose range it maps x through and the segment
    // strip whose pick it highlights.
    void attach(DATA_MANAGER& dm, ZOOM_H& zoomBar, const SEG_EDITOR& segStrip);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // ---- mapping (curve space x, y in 0..1 with y up; pixels with y down) ----
    // The zoom bar's visible range; the whole axis without a zoom bar.
    double zoomStart() const;
    double zoomEnd() const;
    juce::Point<float> curveToScreen(float x, float y) const;
    // A point of the bound curve, its index clamped into the list.
    juce::Point<float> pointToScreen(int index) const;
    float screenToCurveX(float mx) const;
    float screenToCurveY(float my) const;
    // An un-zoomed pixel position P through the zoom: (P - W start) / (end - start).
    float zoomX(float unzoomedPixel) const;
    // The same mapping taken once, for many positions.
    struct ZOOM_MAP
    {
        double shift, span;
        float operator()(float unzoomedPixel) const
        {
            return (float)(((double)unzoomedPixel - shift) / span);
        }
    };
    ZOOM_MAP zoomMap() const;

    // ---- operations other panels call ----
    // Takes DATA_MANAGER::currentCurve; false when there is none.
    bool bindCurve();
    // hoveredIndex := the nearest point within hitRadius of mousePos (main or tangent), or -1.
    void findNearestPoint();
    // The point a right click would insert at mousePos, into insertPreview; with insert, also
    // inserts it. Returns the new main point's index, or -1.
    int insertPointAtMouse(bool insert);
    void updateMouseCursor();
    void repaintSegEditor();
    // The curve menu: the whole menu (full) or the point menu of main point pointIndex; returns
    // at once, and every menu is closed once it has closed.
    void showCurveMenu(int pointIndex, bool full);
    // The point menu of a tangent's main point.
    void showCurveMenuAt(int pointIndex);

    // ---- selection (kit/cv_selection.cpp) ----
    void setSelectionFromDrag(bool fullHeight);
    void collectSelectedPoints();
    void hitTestSelectionHandles();
    void moveSelectionBox();
    void resizeSelectionBox();
    void clampSelectionBox();
    void layoutSelectionHandles();
    // Also finds the point under the mouse again.
    void resetSelection();
    void deleteSelectedPoints();
    void selectAllPoints();

    // ---- spectrum displays (kit/cv_spectrum.cpp) ----
    // displayTilt for the FFT size in force (the engine's tilt routine).
    void updateTiltTable();
    // binPixelX and the corrolometer's per-bin x and colours for the width, FFT size and bin
    // width in force.
    void updateBinPixelTable();
    // The per-frame work of the spectrogram: takes the columns the engine queued and paints them
    // into spectroImage, recreated when the column width changes. Called by the refresh.
    void drainSpectrogram();
    // The label of band meter `band` (0..3) as the last corrolometer paint wrote it; empty when it
    // wrote none.
    const juce::String& bandMeterLabel(int band) const;

    // ---- state (the order of the design) ----
    int draggedBand = -1;
    int bandGrabX = 0;
    bool cutoffDrag = false;
    juce::Rectangle<int> flashBox{5, 5, 10, 10};
    juce::Rectangle<float> cutoffBox;
    DATA_MANAGER* data = nullptr;
    ZOOM_H* zoom = nullptr;
    juce::ColourGradient lfo1Gradient, lfo2Gradient;
    int cornerSize = 10;
    float smoothedCorrelation[numBins] = {};
    float smoothedSpectrum[numBins] = {};
    float binPixelX[numBins] = {};
    int lastFftSize = 4096;
    juce::Rectangle<int> bounds;
    int width = 0, height = 0;
    juce::Point<int> mousePos;
    juce::Point<float> downPos;
    bool hover = false;
    int hoveredIndex = -1;
    bool editing = false;
    juce::Point<float> insertPreview;
    juce::Path wetPath, curvePath;
    CV_CURVE* curve = nullptr;
    CV_POINT_LIST<CV_CURVE::maxPoints>* points = nullptr;
    int pointCount = 0, segmentCount = 0, mainPointCount = 0;
    // The segment editor's pick (main point, segment, and whether a pick is held), for the
    // segment highlight.
    const int* segPressedPoint = nullptr;
    const int* segPressedSegment = nullptr;
    const bool* segPicked = nullptr;
    juce::Rectangle<int> readoutBox;
    juce::String readoutText;
    float readoutAlpha = 0.0f;
    float hitRadius = 30.0f;
    float selectedPointSize = 10.0f;
    float segmentLineWidth = 4.0f;
    float insertDotSize = 5.0f;
    float hoverSize = 25.0f;
    float hoverTangentSize = 10.0f;
    float mainPointSize = 8.0f;
    float tangentPointSize = 6.0f;
    float curveLineWidth = 2.0f;
    CV_SELECTION selection;

    // The spectrogram as drawn: owned here, written only by drainSpectrogram.
    juce::Image spectroImage;

    // Keep the layers that change only with the curve, the view and the mouse (background, grid,
    // curve, points and the area under the curve) as a picture, redrawn only when one of them
    // changed. Off, every paint draws them anew.
    bool keepsPicture = true;

    // What the per-frame refresh calls while the curve is on: repaints only what moves by itself
    // (play head, trail, wrap flash, meters, a fading readout) when the kept picture is still
    // what the layers below would draw, else everything.
    void repaintLive();
    // What the last repaintLive repainted, in component pixels.
    const juce::RectangleList<int>& lastLiveRepaint() const { return nextMovingAreas; }

  private:
    // The mouse gestures' parts (cv_editor_mouse.cpp).
    void pressGesture(const juce::MouseEvent& e, int& menuPoint, bool& fullMenu, bool& tangentMenu);
    void dragGesture(const juce::MouseEvent& e);
    bool pressCutoffOrBand(const juce::MouseEvent& e);
    bool drawAtMouse(const juce::MouseEvent& e);
    void dragCutoff();
    void dragBandEdge();
    void showTangentReadout(int index);
    void showSegTypeReadout(int index, float eventY);
    void reportCutoffToHost();
    // Opens (at the press in the cutoff box) or ends (at the release) the host's gesture of the
    // cutoff, so one drag is one gesture. With the state lock released.
    void cutoffGesture(bool starting);
    // The bound curve is on; the current curve is on (read without binding).
    bool curveIsOn() const;
    bool currentCurveIsOn() const;
    bool isLaidOut() const { return width > 0 && height > 0; }
    // hoveredIndex for the selection's state: none while a selection is up, else the point under
    // the mouse (when the mouse is over the editor).
    void lookUpHover();
    int currentModule() const;

    // Painting (cv_editor_paint.cpp).
    void paintBackground(juce::Graphics& g);
    // The layers below the moving elements, and the elements drawn over them.
    void paintStillLayers(juce::Graphics& g, bool sideChainView);
    // The still layers drawn over the spectrogram: the cursor readout and the curve with its
    // points.
    void paintAboveSpectrogram(juce::Graphics& g, bool sideChainView);
    void paintMovingLayers(juce::Graphics& g, bool sideChainView);
    // An image of the whole editor in device pixels, copied where the paint's clip allows.
    void drawDeviceImage(juce::Graphics& g, const juce::Image& image) const;
    // The paint's transform: the content slightly inset from the rounded background.
    juce::AffineTransform contentTransform() const;
    // Whether the layers below the moving ones can be kept: nothing under the curve's area moves
    // by itself (no spectrum, corrolometer or spectrogram).
    bool stillLayersCanBeKept() const;
    bool spectrogramShown() const;
    // The current module's grid: frequency lines (and the phase module's levels), level axes
    // with the cursor cross, or the LFO's divisions.
    void paintGrid(juce::Graphics& g);
    void paintFrequencyGrid(juce::Graphics& g, const juce::Font& gridFont);
    void paintPhaseGrid(juce::Graphics& g, const juce::Font& gridFont);
    void paintLevelGrid(juce::Graphics& g);
    void paintLfoGrid(juce::Graphics& g);
    void paintCursorReadout(juce::Graphics& g);
    void buildWetCurvePath();
    void buildCurvePath(juce::Graphics& g);
    void paintTangentLines(juce::Graphics& g);
    void paintPoints(juce::Graphics& g);
    void paintCurve(juce::Graphics& g);
    void paintPeakAndMeters(juce::Graphics& g);
    void paintHoverHandle(juce::Graphics& g);
    void paintSelection(juce::Graphics& g);
    void paintSegmentHighlight(juce::Graphics& g);
    void paintLfoPlayhead(juce::Graphics& g, float x);
    void paintLfoTrail(juce::Graphics& g, float x);
    void paintReadout(juce::Graphics& g);
    float lfoPlayheadX() const;
    float mixedY(float screenX, float screenY, float amount) const;
    float neutralLevel() const;

    // Spectrum displays (cv_spectrum.cpp). The advance functions take the next frame of the
    // analysis (smoothing, peak) and hand its bars to a sink.
    void paintSpectrum(juce::Graphics& g);
    // The bins' places on the axis and their tilt, again when the analysis or the width changed.
    void refreshSpectrumTables();
    void advanceSpectrum(CV_BARS& bars);
    void paintCorrolometer(juce::Graphics& g);
    void advanceCorrolometer(CV_BARS& bars);
    // What the corrolometer draws over its bars: the band meters and the warnings.
    void paintCorroOverlays(juce::Graphics& g);
    bool corrolometerShown() const;
    bool corrolometerHasBars() const;
    juce::Rectangle<int> corroCentreLine() const;
    // Where paintCorroOverlays draws, in editor pixels: what changes on every frame (the band
    // meters' boxes), and what changes only with the bars under it (labels, warnings).
    void collectCorroOverlayAreas(juce::RectangleList<float>& always,
                                  juce::RectangleList<float>& overBars) const;
    // One band meter: its box and label box (editor pixels), its edges in Hz, the upper one as
    // labelled, and whether it lies below half the running rate at all.
    struct BAND_METER
    {
        juce::Rectangle<float> box, labelBox;
        float lo = 0.0f, hi = 0.0f, shownHi = 0.0f;
        double rate = 0.0;
        bool shown = false;
    };
    BAND_METER bandMeter(int band) const;
    // The meters' bars, which move with the analysis; and what holds still over the bars: the
    // meters' boxes and labels, or the warnings.
    void paintBandMeterBars(juce::Graphics& g);
    void paintBandMeterFrames(juce::Graphics& g);
    void paintCorroStillOverlays(juce::Graphics& g);
    // Tinted as the view shows it, or opaque (for the kept layers, which tint it themselves).
    void paintSpectrogram(juce::Graphics& g, bool tinted);
    juce::AffineTransform spectrogramViewTransform() const;
    // Where the renderer puts the spectrogram's view as a plain blit into an image drawn at
    // this scale through the content transform; none when it draws it otherwise.
    std::optional<juce::Point<int>> spectrogramBlitOrigin(float scale) const;
    void paintBandSplit(juce::Graphics& g);
    void paintCutoffBox(juce::Graphics& g);
    float norm(float hz) const;
    void updateCorrelationAmounts(int bins);

    // Built once: the frequency labels, the phase and level labels, the fixed overlay texts.
    struct HERTZ_LABEL
    {
        float hz;
        juce::String text;
    };
    std::array<HERTZ_LABEL, 20> hertzLabels;
    std::array<juce::String, 5> phaseLabels;
    std::array<juce::String, 5> levelLabels;
    juce::Font peakFont{11.0f};
    // The band-edge labels keep their 65 x 20 box at every window size.
    juce::Font bandLabelFont{14.0f};
    juce::Font bandMeterFont;
    float bandMeterFontScale = -1.0f;
    // The level axes' labels and the cursor cross's texts sit in boxes of fixed pixel size: the
    // grid font, but never taller than fits them.
    juce::Font levelFont;
    float levelFontHeight = -1.0f;
    const juce::Font& fittedLevelFont();

    // Texts that follow numbers (see CV_CACHED_TEXT).
    CV_CACHED_TEXT<3> cursorText;
    CV_CACHED_TEXT<1> gainTagText;
    CV_CACHED_TEXT<1> crossInText, crossOutText;
    CV_CACHED_TEXT<1> peakValueText, peakXText;
    std::array<CV_CACHED_TEXT<1>, 4> meterTexts;
    // Keyed on the band's edges and the running rate, which caps the upper one.
    std::array<CV_CACHED_TEXT<3>, 4> bandMeterLabels;
    std::array<bool, 4> bandMeterLabelShown{};
    // Each label's shadow and label, as laid out last.
    std::array<FITTED_LABEL_LAYOUT, 8> bandMeterLayouts;
    std::array<CV_CACHED_TEXT<1>, 3> bandEdgeLabels;

    // The LFO trail's two gradients; the paint moves their ends to the play head.
    juce::ColourGradient trailGlowGradient, trailCurveGradient;

    // Paths reused from paint to paint, so their storage is kept.
    juce::Path fillPath, samplePath;

    // Band-edge labels drawn by the last band-split paint: only these are hit.
    std::array<bool, 3> bandLabelShown{};

    // The corrolometer: per-bin un-zoomed x and colours (from updateBinPixelTable), and the
    // correlation curve's amount per bin, rebuilt when that curve (curve_role::corr) or the bin
    // layout changes.
    float corroPixelX[numBins] = {};
    // corroPixelX through the zoom map, kept while the map and the bins' layout hold (a
    // division per bin every frame otherwise).
    float corroZoomedX[numBins] = {};
    struct CORRO_ZOOM_KEY
    {
        double shift = 0.0, span = 0.0;
        int bins = -1, layout = -1;
        bool operator==(const CORRO_ZOOM_KEY& o) const
        {
            return shift == o.shift && span == o.span && bins == o.bins && layout == o.layout;
        }
    } corroZoomKey;
    // Counts the bin tables' rebuilds.
    int binLayout = 0;
    juce::uint32 corroColourOut[numBins] = {};
    juce::uint32 corroColourIn[numBins] = {};
    float corrAmount[numBins] = {};
    // A frame's per-bin figures on their way to the corrolometer's bars: each bin's level, then
    // its decibels; its sign, then its pull toward in-phase.
    float corroLevel[numBins] = {};
    float corroPull[numBins] = {};
    // Everything corrAmount was computed from: the correlation curve as valueAt evaluates it
    // (positions, segment shapes and their parameters), whether it is on, and the bins' layout on
    // the axis.
    struct CORR_AMOUNT_KEY
    {
        bool valid = false, on = false;
        int bins = 0, count = 0;
        float binWidth = 0.0f, minFreq = 0.0f, maxFreq = 0.0f;
        float pointX[CV_CURVE::maxPoints] = {};
        float pointY[CV_CURVE::maxPoints] = {};
        int segmentType[CV_CURVE::maxMainPoints] = {};
        float segmentPrm[CV_CURVE::maxMainPoints][seg_prm::count] = {};
        // Takes what the amounts depend on; true when it differs from what was held.
        bool update(const CV_CURVE& corr, bool isOn, int binCount, float width, float lo, float hi);
    } corrAmountKey;
    float tableBinWidth = 0.0f;
    int tableWidth = 0;

    // A cutoff edit made under the state lock, for the host once the lock is released.
    bool cutoffReportDue = false;

    // Where the spectrogram's columns land before they are painted.
    SPECTRO_COLUMN spectroColumn;

    // The spectrogram as it appears on screen: its visible part resampled to device pixels (at
    // the paint's 0.99 scale), so a frame blits it instead of resampling 1024 rows. Kept up to
    // date by the refresh; the painter resamples the image itself while it does not match.
    struct SPECTRO_VIEW
    {
        juce::Image image;
        // What it was made for: editor size, scope zoom, source width; the visible logical x.
        int width = 0, height = 0, sourceWidth = 0;
        float zoomStart = 0.0f, zoomEnd = 0.0f;
        float left = 0.0f;
        // Source rows averaged into each device row, the source column of each device column,
        // and room to average a row of source columns and to note the device columns each shows.
        std::vector<int> rowFirst, rowEnd, sourceColumn, sums, shownFrom;
        std::vector<juce::uint64> rowReciprocal;
        std::vector<juce::PixelRGB> averages;
        bool matches(const CV_EDITOR& e, int source, float s, float z) const
        {
            return image.isValid() && width == e.width && height == e.height &&
                   sourceWidth == source && zoomStart == s && zoomEnd == z;
        }
    } spectroView;
    void updateSpectrogramView(bool whole, int firstColumn, int lastColumn);
    // The view's size and its rows' and columns' sources, for the window and zoom as they are;
    // false when nothing of it shows.
    bool layOutSpectrogramView();

    // The still layers as last drawn, in device pixels, and everything they were drawn from.
    struct STILL_KEY
    {
        int width = 0, height = 0, module = -1, pointCount = 0, xGrid = 0, yGrid = 0;
        float scale = 0.0f, amount = 0.0f;
        double zoomStart = 0.0, zoomEnd = 0.0;
        bool on = false, gradients = false, sideChainView = false;
        juce::Point<int> mouse;
        const CV_CURVE* curve = nullptr;
        juce::Font gridFont;
        std::array<CV_POINT, CV_CURVE::maxPoints> points{};
        bool operator==(const STILL_KEY& other) const;
    };
    void makeStillKey(STILL_KEY& key, float scale, bool sideChainView) const;
    bool pictureIsCurrent(float scale, bool sideChainView);
    bool stillLayersKeepChanging(float scale, bool sideChainView);
    STILL_KEY pictureKey, probeKey, lastPaintKey;
    int changedPaints = 0;
    bool pictureValid = false;
    juce::Image picture;

    // The marks drawn over the still layers that change only through the mouse or another
    // panel (hover, insertion dot, selection, segment pick, draw mode, readout text): when one
    // changed, the refresh repaints everything.
    struct MARKS_KEY
    {
        bool hover = false, editing = false, drawMode = false, selectionActive = false,
             selectionReady = false, segPicked = false;
        int hoveredIndex = -1, selectedCount = 0, segPoint = -1, segSegment = -1, showTransport = 0;
        juce::Point<float> insertPreview;
        juce::Rectangle<float> selectionBox;
        juce::Rectangle<int> readoutBox;
        juce::String readoutText;
        bool operator==(const MARKS_KEY& other) const;
    };
    void makeMarksKey(MARKS_KEY& key) const;
    MARKS_KEY marksKey, marksProbe;

    // Where the elements that move by themselves were drawn by the last paint, in component
    // pixels, and what the refresh repainted last; collectMovingAreas gives where they are drawn
    // for a play head at playheadX.
    juce::RectangleList<int> movingAreas, nextMovingAreas;
    void collectMovingAreas(juce::RectangleList<int>& areas, float playheadX) const;
    // The play head's position the refresh repainted for: a partial repaint draws it there.
    float heldPlayheadX = 0.0f;
    bool playheadHeld = false;

    // The view kept in layers while something under the curve moves by itself (a spectrum
    // display, the spectrogram): base (background, grid), the live bars over it, the layers above
    // them (spectrogram, curve), and the composed frame a paint copies (kit/cv_live_layers.cpp).
    // The refresh takes each new frame of the analysis into it and repaints what changed.
    std::unique_ptr<CV_LIVE_LAYERS> liveLayers;
    struct LIVE_KEY
    {
        bool spectrogram = false, viewMatches = false, mono = false, sideChain = false;
        int spectrogramWidth = 0;
        float scopeStart = 0.0f, scopeEnd = 0.0f, uiScale = 0.0f, subMaxHz = 0.0f;
        double rate = 0.0;
        juce::Font warningFont;
        bool operator==(const LIVE_KEY& other) const;
    };
    void makeLiveKey(LIVE_KEY& key) const;
    LIVE_KEY liveKey, liveProbe;
    STILL_KEY liveStillKey;
    bool liveValid = false;
    // The refresh has taken the frame the next paint shows; a paint without it takes one itself.
    bool liveFrameTaken = false;
    // The spectrogram's columns redrawn since the layers last took them, in editor x.
    juce::Range<float> spectroChanged;
    bool spectroWhole = false;
    bool liveLayersCurrent(float scale, bool sideChainView);
    void rebuildLiveLayers(float scale, bool sideChainView);
    // Takes the next frame of the analysis into the layers; adds what changed, in component
    // pixels, to `changed` when given.
    void advanceLiveFrame(juce::RectangleList<int>* changed);
    void drawLiveBars(bool full);
    // The spectrogram's changed columns into the layers.
    void takeSpectrogramColumns();
    // Where the corrolometer's overlays are drawn again this frame (in overlayRedraw), and the
    // rows under them, and under those no longer shown, to redraw.
    void markCorroOverlays(bool full);
    // Kept from frame to frame so that a frame allocates nothing.
    juce::RectangleList<float> overlayAlways, overlayWhenChanged;
    juce::RectangleList<int> overlayRedraw, overlayShown, overlayNow, deviceChanges;
    // This frame's overlay areas in device pixels, none overlapping another.
    std::array<juce::Rectangle<int>, 16> overlayAreas;
    int overlayAreaCount = 0;
    void addOverlayArea(juce::Rectangle<int> area);
    // What holds still of the overlays, drawn into the layers' overlay again when its areas
    // change (or the layers are drawn anew), and the areas it was drawn for.
    juce::RectangleList<float> overlayPaintedAlways, overlayPaintedWhenChanged;
    void paintStillOverlay();
    // Where the play head was last drawn, for the LFO trail's shade edge.
    float paintedPlayheadX = 0.0f;
    // The band split's gain bars, where the last paint drew them.
    juce::RectangleList<int> bandGainAreas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CV_EDITOR)
};
