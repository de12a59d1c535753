// The scope on a fixture history with a fixed clock: where history positions land, which strip
// each paint redraws, what the refresh shows of it, which channels each mode draws, min/max
// columns, sample dots, paints of no size and of broken loops, and the trace building's reserved
// storage.

#include "editor/scope.h"
#include "basics/roles.h"
#include "editor/scope_zoom.h"
#include "support/alloc_counter.h"
#include "support/editor_fixture.h"
#include "support/kit_pixels.h"
#include "support/processor_fixture.h"
#include "support/repaint_log.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
constexpr int scopeWidth = 500, scopeHeight = 200;
constexpr double loop = 1000.0; // samples in the scope's loop

// A scope of its own over a processor's engine data, with the host clock fixed at one beat of
// `loop` samples, the whole loop shown, no side-chain and an empty history.
struct ScopeRig
{
    ScopeRig()
    {
        auto& d = data();
        auto& clock = d.clocks.clocks[clock_role::host];
        clock.cycleBeats = 1.0;
        clock.cycleSamples = loop;
        d.scopeSettings.scale = 1.0f;
        d.scopeSettings.chanChoice = 2;
        d.scopeSettings.showMain = true;
        d.scopeSettings.showSc = d.scopeSettings.showSum = false;
        d.sidechainAvailable = false;
        d.optiRepaint = true;
        d.lfos.visualizeEnv = false;
        d.currentCurveIndex = curve_role::lfo1;
        scope.data = &d;
        scope.setBounds(0, 0, scopeWidth, scopeHeight);
    }

    DATA_MANAGER& data() { return processor->data; }

    void fill(int channel, float value)
    {
        for (auto& sample : data().scopeHistory[channel])
            sample.store(value);
    }

    // One paint as the framework would make it, into the picture returned.
    juce::Image paint()
    {
        juce::Image image(juce::Image::ARGB, scope.getWidth() > 0 ? scope.getWidth() : 1,
                          scope.getHeight() > 0 ? scope.getHeight() : 1, true);
        juce::Graphics g(image);
        scope.paint(g);
        return image;
    }

    // A paint after the write position moved from `from` to `to`.
    void paintStrip(int from, int to)
    {
        data().scopeWriteIndex = from;
        paint();
        data().scopeWriteIndex = to;
        paint();
    }

    std::unique_ptr<KestrunAudioProcessor> processor = makeProcessor();
    SCOPE scope;
};

// The y of a sample value at scale 1 in a scope of scopeHeight.
int rowOf(float value)
{
    return (int)((1.0f - value) * (float)scopeHeight * 0.5f);
}

// Whether the scope's last paint built a trace: a path, or columns (a sample per pixel or more).
bool traceBuilt(const SCOPE& scope)
{
    return !scope.tracePath.isEmpty() || scope.columnRaster.columnCount() > 0;
}

// Whether a stroke passes near (x, row): fills and grid lines are much darker.
bool strokeNear(const juce::Image& image, int x, int row)
{
    for (int y = juce::jmax(0, row - 1); y <= juce::jmin(scopeHeight - 1, row + 1); ++y)
    {
        const auto c = image.getPixelAt(x, y);
        if (juce::jmax(c.getRed(), c.getGreen(), c.getBlue()) > 110)
            return true;
    }
    return false;
}

// The scope and its overlay in an open editor, with a screen: every paint of the scope draws
// into it through the areas the scope and the overlay asked to repaint since the paint before,
// as the window's next paint would. The host clock's loop has two samples per column (column c
// shows samples 2c and 2c + 1); the mid signal alone is drawn, without the transport line.
class ScopeScreenTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        auto& d = data();
        auto& clock = d.clocks.clocks[clock_role::host];
        clock.cycleBeats = 1.0;
        clock.cycleSamples = 2.0 * scope().getWidth();
        d.scopeSettings.chanChoice = 2;
        d.scopeSettings.showMain = true;
        d.scopeSettings.showTransport = false;
        d.sidechainAvailable = false;
        d.lfos.visualizeEnv = false;
        d.currentCurveIndex = curve_role::lfo1;
        d.optiRepaint = true;
        scopeRepaints = std::make_unique<SCOPED_REPAINT_LOG>(scope());
        overlayRepaints = std::make_unique<SCOPED_REPAINT_LOG>(overlay());
        screen = juce::Image(juce::Image::ARGB, juce::jmax(1, scope().getWidth()),
                             juce::jmax(1, scope().getHeight()), true);
    }

    void TearDown() override
    {
        overlayRepaints.reset();
        scopeRepaints.reset();
    }

    SCOPE& scope() { return editor().scope; }
    SCOPE_OVERLAY& overlay() { return editor().scopeOverlay; }

    // One display frame: the editor's refresh asks for the scope's new audio, the window paints.
    void frame()
    {
        scope().repaintNewAudio();
        paintAsked();
    }

    void paintAsked()
    {
        juce::RectangleList<int> asked;
        for (auto* log : {&scopeRepaints->log, &overlayRepaints->log})
        {
            if (log->wholeComponent > 0)
                asked.add(scope().getLocalBounds());
            for (const auto& area : log->areas)
                asked.add(area);
            log->clear();
        }
        if (asked.isEmpty())
            return;
        juce::Graphics g(screen);
        g.reduceClipRegion(asked);
        scope().paint(g);
    }

    // The columns where the screen differs from the scope's picture.
    std::vector<int> columnsNotShown()
    {
        std::vector<int> columns;
        const auto& picture = scope().scopeImage;
        for (int x = 0; x < screen.getWidth(); ++x)
            for (int y = 0; y < screen.getHeight(); ++y)
                if (screen.getPixelAt(x, y) != picture.getPixelAt(x, y))
                {
                    columns.push_back(x);
                    break;
                }
        return columns;
    }

    std::unique_ptr<SCOPED_REPAINT_LOG> scopeRepaints, overlayRepaints;
    juce::Image screen;
};
} // namespace

TEST(Scope, HistoryPositionsMapThroughTheLoopAndTheZoomWindow)
{
    ScopeRig rig;
    auto& zoom = rig.data().scopeZoom;
    rig.paint();
    EXPECT_DOUBLE_EQ(rig.scope.historyX(0), 0.0);
    EXPECT_DOUBLE_EQ(rig.scope.historyX(250), 125.0);
    EXPECT_DOUBLE_EQ(rig.scope.historyX(1000), 500.0);

    zoom.start = zoom.offset = 0.5f;
    zoom.end = 1.0f;
    zoom.size = 0.5f;
    rig.paint();
    EXPECT_DOUBLE_EQ(rig.scope.historyX(750), 250.0);
    EXPECT_LT(rig.scope.historyX(0), 0.0);

    // Far-off positions (a history longer than a tiny loop) stay within a few widths.
    rig.data().clocks.clocks[clock_role::host].cycleSamples = 1.0e-3;
    rig.paint();
    const double far = rig.scope.historyX(DATA_MANAGER::scopeLength - 1);
    EXPECT_TRUE(std::isfinite(far));
    EXPECT_LE(far, 3.0 * scopeWidth + 64.0);
}

TEST(Scope, EachPaintRedrawsTheStripNewAudioChanged)
{
    struct Case
    {
        const char* name;
        int from, to;
        float zoomStart, zoomEnd;
        double cycleBeats;
        bool fullRepaintFlag, optimise;
        juce::Rectangle<int> expected;
        bool offScreen;
    };
    const juce::Rectangle<int> whole(0, 0, scopeWidth, scopeHeight);
    const Case cases[] = {
        // X(100) = 50, X(300) = 150: two pixels of margin on each side.
        {"strip", 100, 300, 0.0f, 1.0f, 1.0, false, true, {48, 0, 104, scopeHeight}, false},
        {"history wrapped", 900, 100, 0.0f, 1.0f, 1.0, false, true, whole, false},
        {"full repaint asked", 100, 300, 0.0f, 1.0f, 1.0, true, true, whole, false},
        {"loop under a beat", 100, 300, 0.0f, 1.0f, 0.5, false, true, whole, false},
        {"optimised paint off", 100, 300, 0.0f, 1.0f, 1.0, false, false, whole, false},
        {"strip left of the zoom", 100, 300, 0.5f, 1.0f, 1.0, false, true, {0, 0, 1, 1}, true},
        {"strip right of the zoom", 500, 600, 0.0f, 0.1f, 1.0, false, true, {0, 0, 1, 1}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopeRig rig;
        auto& d = rig.data();
        d.scopeZoom.start = d.scopeZoom.offset = c.zoomStart;
        d.scopeZoom.end = c.zoomEnd;
        d.scopeZoom.size = c.zoomEnd - c.zoomStart;
        d.clocks.clocks[clock_role::host].cycleBeats = c.cycleBeats;
        d.optiRepaint = c.optimise;
        rig.fill(scope_channel::mainMid, 0.5f);
        d.scopeWriteIndex = c.from;
        rig.paint();
        if (c.fullRepaintFlag)
            raise(d.scopeFullRepaint);
        d.scopeWriteIndex = c.to;
        rig.scope.tracePath.clear();
        rig.scope.columnRaster.setColumns(0, 0);
        rig.paint();
        // An off-screen strip draws no trace at all.
        EXPECT_EQ(!traceBuilt(rig.scope), c.offScreen);
        EXPECT_EQ(rig.scope.scopeDirtyArea, c.expected);
        EXPECT_EQ(rig.scope.dirtyArea, c.expected);
        EXPECT_EQ(rig.scope.stripOffScreen, c.offScreen);
        EXPECT_EQ(d.scopeFullRepaint.load(), 0) << "the paint takes the flag";
        if (c.optimise)
        {
            EXPECT_EQ(rig.scope.scopePrevWriteIndex, c.to);
        }
    }
}

TEST(Scope, ANewPictureIsDrawnWhole)
{
    ScopeRig rig;
    rig.data().scopeWriteIndex = 300;
    rig.paint();
    EXPECT_EQ(rig.scope.scopeDirtyArea, rig.scope.getLocalBounds());
    rig.paintStrip(300, 320);
    EXPECT_LT(rig.scope.scopeDirtyArea.getWidth(), 20);

    // A new size is a new picture.
    rig.scope.setBounds(0, 0, 300, 100);
    rig.data().scopeWriteIndex = 340;
    rig.paint();
    EXPECT_EQ(rig.scope.scopeDirtyArea, juce::Rectangle<int>(0, 0, 300, 100));
}

TEST(Scope, AStripRedrawnOverTheSameAudioLeavesThePictureAsItWas)
{
    // Each strip's trace joins the trace on either side of it: no seam where strips meet.
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        ScopeRig rig;
        auto& d = rig.data();
        d.clocks.clocks[clock_role::host].cycleSamples = 20000.0; // 40 samples per pixel
        juce::Random random(7);
        for (auto& sample : d.scopeHistory[scope_channel::mainMid])
            sample.store(random.nextFloat() - 0.5f);
        juce::Image target(juce::Image::ARGB, (int)(scopeWidth * scale), (int)(scopeHeight * scale),
                           true);
        auto paint = [&]
        {
            juce::Graphics g(target);
            g.addTransform(juce::AffineTransform::scale(scale));
            rig.scope.paint(g);
        };
        d.scopeWriteIndex = 6000;
        paint();
        const auto whole = rig.scope.scopeImage.createCopy();
        d.scopeWriteIndex = 6900;
        paint();
        ASSERT_LT(rig.scope.scopeDirtyArea.getWidth(), 40);
        // Inside the border (whose clipped ends the framework rounds a level apart).
        const auto inside = whole.getBounds().reduced(0, juce::roundToInt(2.0f * scale));
        EXPECT_TRUE(kit_pixels::same(rig.scope.scopeImage.getClippedImage(inside),
                                     whole.getClippedImage(inside)));
    }
}

TEST(Scope, EachChannelModeDrawsItsChannels)
{
    struct Case
    {
        int mode;
        bool sidechain, showSum, showSc;
        std::vector<int> drawn;
    };
    const Case cases[] = {
        {0, false, false, false, {scope_channel::mainLeft}},
        {1, false, false, false, {scope_channel::mainRight}},
        {2, false, false, false, {scope_channel::mainMid}},
        {3, false, false, false, {scope_channel::mainSide}},
        {4, false, false, false, {scope_channel::mainLeft, scope_channel::mainRight}},
        {5, false, false, false, {scope_channel::mainMid, scope_channel::mainSide}},
        // Without a side-chain, neither the side-chain nor the sum is drawn.
        {4, false, true, true, {scope_channel::mainLeft, scope_channel::mainRight}},
        {2,
         true,
         true,
         true,
         {scope_channel::mainMid, scope_channel::sumMid, scope_channel::scMid}},
        {5,
         true,
         false,
         true,
         {scope_channel::mainMid, scope_channel::mainSide, scope_channel::scMid,
          scope_channel::scSide}},
        {0, true, true, false, {scope_channel::mainLeft, scope_channel::sumLeft}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.sidechain ? " with side-chain" : ""));
        ScopeRig rig;
        auto& d = rig.data();
        d.scopeSettings.chanChoice = c.mode;
        d.scopeSettings.showSum = c.showSum;
        d.scopeSettings.showSc = c.showSc;
        d.sidechainAvailable = c.sidechain;
        const auto silent = rig.paint();
        // A channel is drawn when a signal in it changes the picture.
        for (int ch = 0; ch < scope_channel::triggerEnvelope; ++ch)
        {
            rig.fill(ch, 0.6f);
            raise(d.scopeFullRepaint);
            const bool drawn = !kit_pixels::same(rig.paint(), silent);
            rig.fill(ch, 0.0f);
            const bool expected = std::find(c.drawn.begin(), c.drawn.end(), ch) != c.drawn.end();
            EXPECT_EQ(drawn, expected) << "channel " << ch;
        }
    }
}

TEST(Scope, EnvelopeTracesFollowTheShownCurve)
{
    ScopeRig rig;
    auto& d = rig.data();
    d.scopeSettings.showMain = false;
    rig.fill(scope_channel::triggerEnvelope, 0.6f);
    rig.fill(scope_channel::dynaLevel, -0.4f);
    const int x = (int)(0.4 * scopeWidth);

    d.lfos.visualizeEnv = true;
    auto image = rig.paint();
    EXPECT_TRUE(strokeNear(image, x, rowOf(0.6f))) << "the trigger envelope of a shown LFO";

    // The dynamics level: filled down to the bottom full-scale line, without an outline.
    d.lfos.visualizeEnv = false;
    d.currentCurveIndex = curve_role::dyna;
    d.curves[curve_role::dyna].isOn = true;
    raise(d.scopeFullRepaint);
    image = rig.paint();
    EXPECT_FALSE(strokeNear(image, x, rowOf(-0.4f)));
    const auto filled = image.getPixelAt(x, rowOf(-0.8f));
    const auto above = image.getPixelAt(x, rowOf(-0.2f));
    EXPECT_GT(filled.getGreen(), above.getGreen() + 10) << "the fill lies below the level";
}

TEST(Scope, MinMaxColumnsKeepASingleSampleSpike)
{
    ScopeRig rig;
    auto& d = rig.data();
    d.clocks.clocks[clock_role::host].cycleSamples = 2000.0; // four samples per pixel
    d.scopeSettings.chanChoice = 0;
    rig.fill(scope_channel::mainLeft, 0.0f);
    // Not the first sample of column 250 (samples 1000..1003): plain sampling would miss it.
    d.scopeHistory[scope_channel::mainLeft][1002] = 0.9f;
    const auto image = rig.paint();
    EXPECT_TRUE(strokeNear(image, 250, rowOf(0.5f)));
    EXPECT_TRUE(strokeNear(image, 250, rowOf(0.85f)));
    EXPECT_FALSE(strokeNear(image, 240, rowOf(0.5f)));
}

TEST(Scope, SampleDotsAppearOnlyWhenZoomedInVeryFar)
{
    struct Case
    {
        float zoomSize;
        bool dots;
    };
    // Samples per pixel: 1000 x size / 500.
    for (const auto c :
         {Case{0.1f, true}, Case{0.12f, true}, Case{0.15f, false}, Case{1.0f, false}})
    {
        SCOPED_TRACE(c.zoomSize);
        ScopeRig rig;
        auto& zoom = rig.data().scopeZoom;
        zoom.size = c.zoomSize;
        zoom.start = zoom.offset = 0.2f;
        zoom.end = 0.2f + c.zoomSize;
        rig.paint();
        EXPECT_EQ(rig.scope.dotsMode, c.dots);
        if (c.dots)
        {
            // One dot per visible sample.
            const int visible = (int)std::lround(loop * c.zoomSize);
            EXPECT_NEAR(rig.scope.dots.getNumRectangles(), visible, 1);
        }
    }
}

TEST(Scope, BrokenLoopsAndSizesPaintWithoutATrace)
{
    const double loops[] = {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()};
    for (const double length : loops)
    {
        SCOPED_TRACE(length);
        ScopeRig rig;
        rig.fill(scope_channel::mainMid, std::numeric_limits<float>::quiet_NaN());
        rig.data().clocks.clocks[clock_role::host].cycleSamples = length;
        rig.paint();
        EXPECT_FALSE(traceBuilt(rig.scope));
        EXPECT_EQ(rig.scope.scopeDirtyArea, rig.scope.getLocalBounds());
    }

    // Samples that are not finite draw as silence; no size at all draws nothing.
    ScopeRig rig;
    rig.fill(scope_channel::mainMid, std::numeric_limits<float>::infinity());
    rig.data().scopeHistory[scope_channel::mainMid][10] = std::nanf("");
    rig.paint();
    EXPECT_TRUE(rig.scope.tracePath.getBounds().isFinite());
    auto& columns = rig.scope.columnRaster;
    ASSERT_GT(columns.columnCount(), 0);
    for (int i = 0; i < columns.columnCount(); ++i)
        EXPECT_TRUE(std::isfinite(columns.firstY()[i]) && std::isfinite(columns.secondY()[i]));
    rig.scope.setBounds(0, 0, 0, 0);
    rig.paint();
    EXPECT_FALSE(rig.scope.scopeImage.isValid());
}

TEST(Scope, TheFirstPaintWithTracesUsesTheReservedStorage)
{
    // The widest scope the editor lays out, with three pairs of traces of min/max columns, after
    // a paint that drew no trace: the trace path needs all of its reserved room.
    ScopeRig rig;
    auto& d = rig.data();
    rig.scope.setBounds(0, 0, 1440, 260);
    d.clocks.clocks[clock_role::host].cycleSamples = 300000.0;
    for (int ch = 0; ch < scope_channel::triggerEnvelope; ++ch)
        rig.fill(ch, 0.25f);
    d.scopeSettings.showMain = false;
    juce::Image image(juce::Image::ARGB, 1440, 260, true);
    juce::Graphics g(image);
    rig.scope.paint(g);

    d.scopeSettings.showMain = d.scopeSettings.showSc = d.scopeSettings.showSum = true;
    d.scopeSettings.chanChoice = 4;
    d.sidechainAvailable = true;
    raise(d.scopeFullRepaint);
    const auto heapBefore = alloc_counter::heapInUse();
    alloc_counter::start();
    rig.scope.paint(g);
    const auto objects = alloc_counter::stop();
    const auto heapGrowth = (long long)alloc_counter::heapInUse() - (long long)heapBefore;
    EXPECT_EQ(rig.scope.scopeDirtyArea.getWidth(), 1440);
    // The framework's renderer makes and frees its own objects (context, clip regions, edge
    // tables: a few per trace). A path growing to its size would keep about 50 KB.
    EXPECT_LT(heapGrowth, 8 * 1024) << objects << " objects made by the renderer";

    // Building a trace by itself makes nothing, at the widest and when zoomed in to sample dots.
    const SCOPE_SAMPLE* channel = d.scopeHistory[scope_channel::mainMid];
    for (const double length : {300000.0, 300.0})
    {
        SCOPED_TRACE(length);
        d.clocks.clocks[clock_role::host].cycleSamples = length;
        raise(d.scopeFullRepaint);
        rig.scope.paint(g);
        alloc_counter::start();
        const bool built =
            rig.scope.buildTrace(channel, false) && rig.scope.buildTrace(channel, true);
        const auto allocations = alloc_counter::stop();
        EXPECT_TRUE(built);
        EXPECT_EQ(allocations, 0u);
    }
    EXPECT_TRUE(rig.scope.dotsMode);
}

TEST_F(ScopeScreenTest, WhatPaintsDrawBetweenTwoRefreshesReachesTheScreen)
{
    auto& d = data();
    const int w = scope().getWidth();
    ASSERT_GT(w, 400);
    auto& history = d.scopeHistory[scope_channel::mainMid];
    // Audio up to column `to` arrives; the write position follows it.
    const auto arrive = [&](int fromColumn, int toColumn)
    {
        for (int i = 2 * fromColumn; i < 2 * toColumn; ++i)
            history[i] = 0.6f;
        d.scopeWriteIndex = 2 * toColumn;
    };
    const juce::Point<float> crosshair((float)w - 40.0f, 20.0f);

    struct Row
    {
        const char* name;
        std::function<void()> betweenRefreshes;
    };
    const Row rows[] = {
        {"new audio, then the crosshair moves with more audio",
         [&]
         {
             // Column 200 goes into the picture now; the refresh shows it next frame.
             arrive(150, 210);
             frame();
             arrive(210, 260);
             gui_events::move(overlay(), crosshair);
             paintAsked();
         }},
        {"a wheel zoom, then the crosshair moves",
         [&]
         {
             gui_events::wheel(overlay(), {(float)w * 0.5f, 50.0f}, 0.5f);
             paintAsked();
             gui_events::move(overlay(), crosshair);
             paintAsked();
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Older audio up to column 150, nothing after it yet.
        resetZoom(d.scopeZoom);
        for (int i = 0; i < DATA_MANAGER::scopeLength; ++i)
            history[i] = i < 2 * 150 ? 0.3f * std::sin(0.05f * (float)i) : 0.0f;
        d.scopeWriteIndex = 2 * 150;
        raise(d.scopeFullRepaint);
        scope().repaint();
        paintAsked();
        frame();
        ASSERT_EQ(columnsNotShown(), std::vector<int>{}) << "the screen starts as the picture";

        row.betweenRefreshes();
        frame();
        EXPECT_EQ(columnsNotShown(), std::vector<int>{});
    }
}

TEST_F(ScopeScreenTest, TheRefreshKeepsLookingForNewAudioOutsideTheZoomedView)
{
    // Zoomed into the first quarter of the loop while the audio is written in its second half:
    // every frame still paints and so takes the new write position, until the history wraps
    // into view and the scope is redrawn whole.
    auto& d = data();
    const int w = scope().getWidth();
    auto& zoom = d.scopeZoom;
    zoom.start = zoom.offset = 0.0f;
    zoom.end = zoom.size = 0.25f;
    d.scopeWriteIndex = w;
    raise(d.scopeFullRepaint);
    scope().repaint();
    paintAsked();
    for (int step = 1; step <= 3; ++step)
    {
        SCOPED_TRACE(step);
        d.scopeWriteIndex = w + 40 * step;
        frame();
        EXPECT_TRUE(scope().stripOffScreen);
        EXPECT_EQ(scope().scopePrevWriteIndex, d.scopeWriteIndex.load());
    }
    d.scopeWriteIndex = 40;
    frame();
    EXPECT_EQ(scope().scopeDirtyArea, scope().getLocalBounds());
    EXPECT_EQ(scope().scopePrevWriteIndex, 40);
}
