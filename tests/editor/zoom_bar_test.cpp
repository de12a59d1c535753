// The zoom bar: its invariants for any range and width (before layout and at one pixel too),
// resets, wheel, thumb scroll and zoom, handle drags, and the readout. Gestures reach the bar
// first and the mouse tracker after it, as the editor's nested mouse feed delivers them.

#include "basics/mouse_tracker.h"
#include "kit/zoom_h.h"
#include "support/gui_events.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
const juce::ModifierKeys leftButton = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys rightButton = juce::ModifierKeys::rightButtonModifier;
// The editor the tracker's normalised steps refer to.
constexpr int editorWidth = 800, editorHeight = 600;

struct ZoomBar
{
    explicit ZoomBar(int width = 400, int height = 20)
    {
        zoom.tracker = &tracker;
        zoom.setSize(width, height);
    }

    void press(juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        gui_events::down(zoom, at, mods);
        tracker.pressAt(at.x, at.y);
        last = pressed = at;
    }
    // One drag step to `to`, seen by the bar before the tracker records it.
    void dragTo(juce::Point<float> to, juce::ModifierKeys mods = leftButton)
    {
        gui_events::drag(zoom, pressed, to, mods);
        tracker.track(to.x, to.y, editorWidth, editorHeight);
        last = to;
    }
    void dragBy(float dx, float dy, int steps, juce::ModifierKeys mods = leftButton)
    {
        for (int i = 0; i < steps; ++i)
            dragTo(last.translated(dx, dy), mods);
    }
    void release() { gui_events::up(zoom, pressed, last, juce::ModifierKeys()); }

    ZOOM_H zoom;
    MOUSE_TRACKER tracker;
    juce::Point<float> pressed, last;
};

void expectInvariants(const ZOOM_H& z)
{
    const float w = z.trackWidth, hw = z.handleWidth;
    ASSERT_TRUE(std::isfinite(z.start) && std::isfinite(z.end) && std::isfinite(z.span));
    EXPECT_GE(z.start, 0.0);
    EXPECT_LE(z.start, z.end);
    EXPECT_LE(z.end, 1.0);
    EXPECT_DOUBLE_EQ(z.span, z.end - z.start);
    if (w - 2.0f * hw <= 0.0f)
        return; // not laid out: the range alone is kept
    constexpr float px = 1.0e-3f;
    EXPECT_NEAR(z.leftHandle.getRight(), z.thumb.getX(), px);
    EXPECT_NEAR(z.rightHandle.getX(), z.thumb.getRight(), px);
    EXPECT_GE(z.thumb.getX(), hw - px);
    EXPECT_LE(z.thumb.getRight(), w - hw + px);
    EXPECT_GE(z.thumb.getWidth(), std::min(ZOOM_H::minThumbWidth, w - 2.0f * hw) - px);
    EXPECT_TRUE(std::isfinite(z.toView(0.5, 100.0)) && std::isfinite(z.fromView(50.0, 100.0)));
}
} // namespace

TEST(ZoomBar, SetRangeKeepsTheInvariantsAtAnyWidth)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // At 400 pixels: hw = 12, so the track between the handles is 376 pixels long.
    const double onePixel = 1.0 / 376.0;
    struct ROW
    {
        const char* name;
        double start, end;
        double expectStart, expectEnd;
    };
    const ROW rows[] = {
        {"inside", 0.2, 0.6, 0.2, 0.6},
        {"beyond both ends", -1.0, 2.0, 0.0, 1.0},
        {"crossed: the mean, then one pixel", 0.7, 0.3, 0.5, 0.5 + onePixel},
        {"empty at the end keeps a pixel", 1.0, 1.0, 1.0 - onePixel, 1.0},
        {"empty at the start", 0.0, 0.0, 0.0, onePixel},
        {"no start", nan, 0.5, 0.0, 0.5},
        {"no end", 0.25, inf, 0.25, 1.0},
    };
    for (const int width : {400, 597, 1432, 30, 5, 1})
        for (const auto& row : rows)
        {
            SCOPED_TRACE(juce::String(row.name) + " at width " + juce::String(width));
            ZoomBar bar(width);
            bar.zoom.setRange(row.start, row.end);
            expectInvariants(bar.zoom);
            if (width == 400)
            {
                EXPECT_NEAR(bar.zoom.start, row.expectStart, 1.0e-6);
                EXPECT_NEAR(bar.zoom.end, row.expectEnd, 1.0e-6);
            }
        }
}

TEST(ZoomBar, BeforeLayoutTheRangeIsKept)
{
    ZOOM_H zoom;
    zoom.setRange(0.25, 0.75);
    EXPECT_EQ(zoom.start, 0.25);
    EXPECT_EQ(zoom.end, 0.75);
    zoom.setRange(0.5, 0.5);
    EXPECT_EQ(zoom.span, 0.0);
    EXPECT_TRUE(std::isfinite(zoom.toView(0.7, 600.0)));
    EXPECT_TRUE(zoom.getReadout().isNotEmpty());

    zoom.setRange(0.25, 0.75);
    zoom.setSize(400, 20);
    EXPECT_NEAR(zoom.start, 0.25, 1.0e-6);
    EXPECT_NEAR(zoom.end, 0.75, 1.0e-6);
    EXPECT_EQ(zoom.getReadout(), "zoom: 200 %  scroll: 25");
}

TEST(ZoomBar, RightClickOrDoubleClickAnywhereShowsEverything)
{
    ZoomBar bar;
    for (const bool doubleClick : {false, true})
    {
        bar.zoom.setRange(0.2, 0.6);
        const juce::Point<float> places[] = {bar.zoom.leftHandle.getCentre(),
                                             bar.zoom.thumb.getCentre(),
                                             bar.zoom.rightHandle.getCentre(),
                                             {395.0f, 10.0f}};
        for (const auto at : places)
        {
            SCOPED_TRACE(at.toString() + (doubleClick ? " double click" : " right click"));
            bar.zoom.setRange(0.2, 0.6);
            if (doubleClick)
                gui_events::doubleClick(bar.zoom, at);
            else
                gui_events::click(bar.zoom, at, rightButton);
            EXPECT_EQ(bar.zoom.start, 0.0);
            EXPECT_EQ(bar.zoom.end, 1.0);
        }
    }
}

TEST(ZoomBar, WheelZoomsAroundTheMouseOrMovesTheOtherEnd)
{
    ZoomBar bar;
    bar.zoom.setRange(0.2, 0.6);
    const auto thumbAt = bar.zoom.thumb.getCentre();
    const double g = thumbAt.x / 400.0;
    // One wheel notch up over a 0.4 wide range: d = -0.5 x 0.5 x 0.4 = -0.1 (a tenth with Ctrl).
    struct ROW
    {
        const char* name;
        juce::Point<float> at;
        juce::ModifierKeys mods;
        double start, end;
    };
    const ROW rows[] = {
        {"thumb", thumbAt, {}, 0.2 + 0.1 * g, 0.6 - 0.1 * (1.0 - g)},
        {"thumb, Ctrl", thumbAt, juce::ModifierKeys::ctrlModifier, 0.2 + 0.01 * g,
         0.6 - 0.01 * (1.0 - g)},
        {"left handle: the end moves", bar.zoom.leftHandle.getCentre(), {}, 0.2, 0.5},
        {"right handle: the start moves", bar.zoom.rightHandle.getCentre(), {}, 0.3, 0.6},
        {"track outside", {395.0f, 10.0f}, {}, 0.2, 0.6},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        bar.zoom.setRange(0.2, 0.6);
        bar.zoom.showReadout = false;
        gui_events::wheel(bar.zoom, row.at, 0.5f, row.mods);
        EXPECT_NEAR(bar.zoom.start, row.start, 1.0e-5);
        EXPECT_NEAR(bar.zoom.end, row.end, 1.0e-5);
        EXPECT_TRUE(bar.zoom.showReadout);
        expectInvariants(bar.zoom);
    }
}

TEST(ZoomBar, ThumbDragsScrollSidewaysAndZoomAroundThePress)
{
    ZoomBar bar;
    bar.zoom.setRange(0.2, 0.6);
    // Sideways: each step seen after the first scrolls by dx / editor width.
    bar.press(bar.zoom.thumb.getCentre());
    bar.dragBy(8.0f, 0.0f, 11);
    EXPECT_NEAR(bar.zoom.start, 0.2 + 10 * 0.01, 1.0e-5);
    EXPECT_NEAR(bar.zoom.span, 0.4, 1.0e-5);
    EXPECT_TRUE(bar.zoom.showReadout);
    bar.release();
    EXPECT_FALSE(bar.zoom.showReadout);

    // At the left end with nothing left to show, a drag to the left changes nothing.
    bar.zoom.setRange(0.0, 0.4);
    bar.press(bar.zoom.thumb.getCentre());
    bar.dragBy(-8.0f, 0.0f, 30);
    EXPECT_EQ(bar.zoom.start, 0.0);
    EXPECT_NEAR(bar.zoom.end, 0.4, 1.0e-6);
    bar.release();

    // Down zooms in around the pressed proportion: the curve x there stays put.
    bar.zoom.setRange(0.2, 0.6);
    const auto at = bar.zoom.thumb.getCentre().translated(-30.0f, 0.0f);
    const double a = at.x / 400.0;
    const double fixed = bar.zoom.start + a * bar.zoom.span;
    bar.press(at);
    bar.dragBy(0.0f, 6.0f, 8);
    EXPECT_LT(bar.zoom.span, 0.3);
    EXPECT_NEAR(bar.zoom.start + a * bar.zoom.span, fixed, 1.0e-5);
    EXPECT_NEAR(bar.zoom.anchor, a, 1.0e-6);
    // Up zooms out again.
    const double zoomedIn = bar.zoom.span;
    bar.dragBy(0.0f, -6.0f, 4);
    EXPECT_GT(bar.zoom.span, zoomedIn);
    bar.release();
    expectInvariants(bar.zoom);

    // Zooming in far stops at the one-pixel thumb.
    bar.press(bar.zoom.thumb.getCentre());
    bar.dragBy(0.0f, 40.0f, 60);
    expectInvariants(bar.zoom);
    EXPECT_NEAR(bar.zoom.thumb.getWidth(), ZOOM_H::minThumbWidth, 1.0e-3);
    bar.release();
}

TEST(ZoomBar, HandlesFollowSidewaysAndMoveTheOtherEndVertically)
{
    for (const bool left : {true, false})
    {
        SCOPED_TRACE(left ? "left handle" : "right handle");
        ZoomBar bar;
        bar.zoom.setRange(0.2, 0.6);
        bar.tracker.track(200.0f, 300.0f, editorWidth, editorHeight);
        auto handle = [&] { return left ? bar.zoom.leftHandle : bar.zoom.rightHandle; };
        bar.press(handle().getCentre());

        // A press on a handle counts as horizontal for the next 16 steps, whatever they are.
        bar.dragBy(0.0f, 6.0f, 16);
        EXPECT_NEAR(bar.zoom.start, 0.2, 1.0e-6);
        EXPECT_NEAR(bar.zoom.end, 0.6, 1.0e-6);
        // Then down moves the opposite end inwards; the held end stays.
        bar.dragBy(0.0f, 6.0f, 6);
        EXPECT_NEAR(left ? bar.zoom.start : bar.zoom.end, left ? 0.2 : 0.6, 1.0e-5);
        if (left)
            EXPECT_LT(bar.zoom.end, 0.59);
        else
            EXPECT_GT(bar.zoom.start, 0.21);
        expectInvariants(bar.zoom);

        // Back to sideways motion: the first horizontal step only brings the pointer back onto
        // the handle; the next ones move the handle's centre with the mouse.
        bool recentred = false, followed = false;
        for (int i = 0; i < 40 && !followed; ++i)
        {
            const bool horizontalStep = bar.tracker.horizontal;
            const auto before = handle();
            bar.dragTo(bar.last.translated(left ? -4.0f : 4.0f, 0.0f));
            if (!horizontalStep)
                continue;
            if (!recentred)
            {
                EXPECT_EQ(handle(), before) << "the recentring step moves nothing";
                EXPECT_FALSE(bar.zoom.recentrePending);
                recentred = true;
            }
            else
            {
                EXPECT_NEAR(handle().getCentreX(), bar.last.x, 1.0e-3);
                followed = true;
            }
        }
        EXPECT_TRUE(followed);
        expectInvariants(bar.zoom);

        // Far past either end: the handle stops inside the track, a pixel from the other one.
        bar.dragTo({left ? 1000.0f : -1000.0f, bar.last.y});
        bar.dragTo({left ? 1001.0f : -1001.0f, bar.last.y});
        expectInvariants(bar.zoom);
        EXPECT_NEAR(bar.zoom.thumb.getWidth(), ZOOM_H::minThumbWidth, 1.0e-3);
        bar.dragTo({left ? -1000.0f : 1000.0f, bar.last.y});
        bar.dragTo({left ? -1001.0f : 1001.0f, bar.last.y});
        EXPECT_EQ(left ? bar.zoom.start : bar.zoom.end, left ? 0.0 : 1.0);
        bar.release();
    }
}

TEST(ZoomBar, ZeroLengthAndStrayDragsStayInRange)
{
    ZoomBar bar(597, 18);
    const juce::Point<float> far[] = {
        {-5000.0f, 9.0f}, {5000.0f, 9.0f}, {100.0f, -5000.0f}, {100.0f, 5000.0f}};
    for (int part = 0; part < 3; ++part)
    {
        bar.zoom.setRange(0.3, 0.31);
        const auto at = part == 0   ? bar.zoom.leftHandle.getCentre()
                        : part == 1 ? bar.zoom.thumb.getCentre()
                                    : bar.zoom.rightHandle.getCentre();
        bar.press(at);
        bar.dragTo(at);
        bar.dragTo(at);
        for (const auto to : far)
        {
            bar.dragTo(to);
            bar.dragTo(to);
            expectInvariants(bar.zoom);
        }
        bar.release();
    }
}
