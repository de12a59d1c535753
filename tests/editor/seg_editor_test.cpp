// The segment strip inside an open editor, over the engine's real current curve: handle
// stretches, whole-curve slides through the zoom, the long bar's normalisation, deletes, point
// and segment drags, the wheel, the double-click selection, one undo step per press, and bad
// input at the editor's limits. Gestures go through the editor's nested mouse feed, so the
// mouse tracker moves as it does in a host.

#include "basics/roles.h"
#include "kit/curve_area_colours.h"
#include "kit/seg_editor.h"
#include "support/editor_fixture.h"
#include "support/kit_pixels.h"

#include <cmath>
#include <functional>

namespace
{
// Left button alone, as a plain press or drag.
const juce::ModifierKeys leftButton = juce::ModifierKeys::leftButtonModifier;
// Right button alone: on the long bar it normalises and grabs, on the markers it deletes.
const juce::ModifierKeys rightButton = juce::ModifierKeys::rightButtonModifier;
// Left button with Shift: a double-click with it extends the selection box instead of replacing
// it.
const juce::ModifierKeys shiftLeft =
    juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// Every test starts from a three-point curve with main points at x 0.2, 0.5 and 0.8, snapping off,
// in an open editor. Tests that call shape() again reset that curve between table rows, because
// each row leaves the curve changed.
class SegEditorTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        // The editor fixture must be set up first, because curve() reads the engine data it opens.
        EditorTest::SetUp();
        // Grid snapping would move main points to grid lines; these tests measure moves.
        curve().snapX = curve().snapY = false;
        // Points 0, 3 and 6 are the main points, so stripX(0), stripX(3) and stripX(6) are the
        // first, middle and last of them on the strip.
        shape({{0.2f, 0.3f}, {0.5f, 0.7f}, {0.8f, 0.4f}});
    }

    SEG_EDITOR& seg() { return editor().cvContainer.segEditor; }
    ZOOM_H& zoom() { return editor().cvContainer.zoom; }
    // The engine's current curve: every change made through it is what the segment strip sees and
    // edits.
    CV_CURVE& curve() { return *data().currentCurve; }

    // Main points at the given positions joined by segments of one type, tangents at thirds.
    void shape(std::initializer_list<juce::Point<float>> mains, int type = CV_LINEAR)
    {
        // Copied into a vector so the mains can be indexed by position.
        const std::vector<juce::Point<float>> m(mains);
        auto& points = curve().points;
        // n main points need 3n - 2 points: two tangents between each neighbouring pair and none
        // after the last. Three mains give 7 points, indices 0 to 6.
        points.resize(3 * (int)m.size() - 2);
        for (int i = 0; i < (int)m.size(); ++i)
        {
            points[3 * i].x = m[(size_t)i].x;
            points[3 * i].y = m[(size_t)i].y;
            // Only main points get a segment type; the tangent slots keep whatever type they
            // already held.
            points[3 * i].segType = type;
            // The last main point starts no segment, so it gets no tangents.
            if (i + 1 < (int)m.size())
                for (int t = 1; t <= 2; ++t)
                {
                    // f is 1/3 and then 2/3. Between mains at x 0.2 and 0.5, the tangents land at
                    // about 0.3 and 0.4, on the straight line between them.
                    const float f = (float)t / 3.0f;
                    points[3 * i + t].x =
                        m[(size_t)i].x + f * (m[(size_t)i + 1].x - m[(size_t)i].x);
                    points[3 * i + t].y =
                        m[(size_t)i].y + f * (m[(size_t)i + 1].y - m[(size_t)i].y);
                }
        }
        // Runs after every point is written, so the rules see the whole new shape.
        curve().applySegmentRules();
    }

    // The x of every third point, meaning the main points in order; for the fixture's shape this
    // is {0.2, 0.5, 0.8}.
    std::vector<float> mainXs()
    {
        std::vector<float> xs;
        for (int i = 0; i < curve().points.size(); i += 3)
            xs.push_back(curve().points[i].x);
        return xs;
    }
    // The strip's pixel x for a point's curve x. It goes through the current zoom, so a point
    // outside the view can map past the strip's edges.
    float stripX(int index) { return (float)seg().stripX(curve().points[index].x); }
    // A y at a fraction of the segment strip's height; the bar and marker rows are picked by these
    // fractions.
    float rowY(float fraction) { return fraction * (float)seg().getHeight(); }
    // The long bar's row, and the markers' row above it.
    juce::Point<float> onBar(float x) { return {x, rowY(0.85f)}; }
    // At 0.3 of the height, a press hits main points and segments, not the long bar.
    juce::Point<float> onMarkers(float x) { return {x, rowY(0.3f)}; }

    // Presses at `from`, then sends `steps` drags along the straight line to `to`, then releases
    // with no buttons held. With steps 8 from x 100 to 180, the drags land at 110, 120 and so on
    // up to 180. The last drag lands exactly on `to` because f reaches 1.
    void gesture(juce::Point<float> from, juce::Point<float> to,
                 juce::ModifierKeys mods = leftButton, int steps = 8)
    {
        // Each drag below is given both the press point and the current point, as a drag event
        // carries both.
        gui_events::down(seg(), from, mods);
        for (int i = 1; i <= steps; ++i)
        {
            const float f = (float)i / (float)steps;
            gui_events::drag(seg(), from, from + (to - from) * f, mods);
        }
        gui_events::up(seg(), from, to, juce::ModifierKeys());
    }

    // Tests compare this count before and after gestures: the number of steps the program's undo
    // manager holds.
    int undoSteps() { return data().pgm.undoManager.getUndoDescriptions().size(); }

    // Checks that every point is finite, within 0..1 in x, and never left of the point before it.
    // The ASSERT returns from this helper only, so points after a non-finite one go unchecked.
    void expectSaneCurve()
    {
        const auto& points = curve().points;
        for (int i = 0; i < points.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(points[i].x) && std::isfinite(points[i].y)) << i;
            EXPECT_GE(points[i].x, 0.0f);
            EXPECT_LE(points[i].x, 1.0f);
            if (i > 0)
            {
                EXPECT_GE(points[i].x, points[i - 1].x) << i;
            }
        }
    }
};
} // namespace

TEST_F(SegEditorTest, ACurveSwitchedOffIgnoresEveryGesture)
{
    // With the curve off, every kind of gesture is tried in turn: a bar slide, a handle drag, a
    // point drag, a right-click, the wheel on both rows, and a double-click.
    curve().isOn = false;
    const auto before = mainXs();
    const int steps = undoSteps();
    // Halfway between the first and middle points, so the press hits the long bar away from both
    // handles.
    const float mid = 0.5f * (stripX(0) + stripX(3));
    gesture(onBar(mid), onBar(mid + 60.0f));
    gesture(onBar(stripX(0)), onBar(stripX(0) - 60.0f));
    gesture(onMarkers(stripX(3)), onMarkers(stripX(3) + 60.0f));
    gui_events::click(seg(), onMarkers(stripX(3)), rightButton);
    gui_events::wheel(seg(), onBar(mid), 1.0f);
    gui_events::wheel(seg(), onMarkers(mid), 1.0f);
    gui_events::doubleClick(seg(), onMarkers(mid));

    // Nothing moved, no undo step was added, nothing stayed pressed, and no selection was made in
    // the curve editor.
    EXPECT_EQ(mainXs(), before);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(seg().pressedPoint, -1);
    EXPECT_EQ(seg().pressedSegment, -1);
    EXPECT_FALSE(editor().cvContainer.editor.selection.active);
}

// Dragging one handle scales the curve about the other end and keeps each point's relative place.
// Right handle to the far right: the middle sits at (0.5 - 0.2) / 0.6 = 0.5 of the extent, so it
// goes to 0.2 + 0.5 × 0.8 = 0.6. Dragging inward stops with the extent at 0.025.
TEST_F(SegEditorTest, HandlesStretchTheCurveFromItsOtherEnd)
{
    struct ROW
    {
        const char* name;
        bool rightHandle;
        float dx;
        float first, middle, last;
    };
    const ROW rows[] = {
        {"right, far right: the last point stops at 1", true, 1000.0f, 0.2f, 0.6f, 1.0f},
        {"right, far left: 0.025 from the first", true, -1000.0f, 0.2f, 0.2125f, 0.225f},
        {"left, far left: the first point stops at 0", false, -1000.0f, 0.0f, 0.4f, 0.8f},
        {"left, far right: 0.025 from the last", false, 1000.0f, 0.775f, 0.7875f, 0.8f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        shape({{0.2f, 0.3f}, {0.5f, 0.7f}, {0.8f, 0.4f}});
        // Point 6 is the right handle and point 0 the left one.
        const auto at = onBar(stripX(row.rightHandle ? 6 : 0));
        // 1000 pixels is past either edge of the strip, so each row ends at the drag's limit.
        gesture(at, at.translated(row.dx, 0.0f));
        const auto xs = mainXs();
        EXPECT_NEAR(xs[0], row.first, 1.0e-5f);
        EXPECT_NEAR(xs[1], row.middle, 1.0e-5f);
        EXPECT_NEAR(xs[2], row.last, 1.0e-5f);
        expectSaneCurve();
    }
}

// The curve's extent is 0.6, so sliding far right stops with the first point at 1 - 0.6 = 0.4. At
// a half zoom, 0.2 of a strip is 0.1 curve units, so 0.2 moves to 0.3, the same as a tenth of a
// strip unzoomed.
TEST_F(SegEditorTest, TheWholeCurveSlidesUpToEitherEndThroughTheZoom)
{
    const float w = (float)seg().getWidth();
    struct ROW
    {
        const char* name;
        double zoomStart, zoomEnd;
        float dx; // in strip widths
        float first;
    };
    const ROW rows[] = {
        {"far left stops at 0", 0.0, 1.0, -2.0f, 0.0f},
        {"far right stops at 1", 0.0, 1.0, 2.0f, 0.4f},
        {"a tenth to the right", 0.0, 1.0, 0.1f, 0.3f},
        // Zoomed to half: a strip width is half a curve unit, and the limit applies after that.
        {"zoomed, 0.2 of the strip", 0.0, 0.5, 0.2f, 0.3f},
        {"zoomed, far left still reaches 0", 0.0, 0.5, -0.6f, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        shape({{0.2f, 0.3f}, {0.5f, 0.7f}, {0.8f, 0.4f}});
        zoom().setRange(row.zoomStart, row.zoomEnd);
        // Presses halfway between the first and last points, each kept 20 pixels inside the strip.
        // Zoomed to 0..0.5, point 6 at 0.8 maps past the right edge, and the press must still land
        // on the visible bar.
        const float from = 0.5f * (std::max(stripX(0), 20.0f) + std::min(stripX(6), w - 20.0f));
        gesture(onBar(from), onBar(from + row.dx * w));
        const auto xs = mainXs();
        EXPECT_NEAR(xs[0], row.first, 2.0e-3f);
        EXPECT_NEAR(xs[2] - xs[0], 0.6f, 1.0e-5f) << "the curve keeps its extent";
        expectSaneCurve();
    }
}

// Normalising maps 0.2..0.8 onto 0..1: the middle point, at half the extent, goes to 0.5.
TEST_F(SegEditorTest, RightClickOnTheLongBarNormalisesThenGrabsIt)
{
    const float mid = 0.5f * (stripX(0) + stripX(3));
    gui_events::down(seg(), onBar(mid), rightButton);
    EXPECT_EQ(mainXs(), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_TRUE(seg().wholeGrabbed);
    // Dragging on keeps the normalised curve (it has no room left to slide).
    gui_events::drag(seg(), onBar(mid), onBar(mid - 40.0f), rightButton);
    // Drags both ways: the normalised curve already spans 0..1, so neither direction moves it.
    gui_events::drag(seg(), onBar(mid), onBar(mid + 40.0f), rightButton);
    gui_events::up(seg(), onBar(mid), onBar(mid + 40.0f), juce::ModifierKeys());
    EXPECT_EQ(mainXs(), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    // The release lets go of the grab.
    EXPECT_FALSE(seg().wholeGrabbed);
}

TEST_F(SegEditorTest, RightClickDeletesAndLeavesNothingPressed)
{
    struct ROW
    {
        const char* name;
        std::vector<float> mains;
        // A segment is written as -1 minus the index of its start point: -4 is the segment from
        // point 3.
        int target; // main point index, or -1 - segment start
        std::vector<float> left;
    };
    const ROW rows[] = {
        {"a point", {0.2f, 0.5f, 0.8f}, 3, {0.2f, 0.8f}},
        {"a segment, both its ends", {0.2f, 0.4f, 0.6f, 0.8f}, -1 - 3, {0.2f, 0.8f}},
        {"a point of a two-point curve stays", {0.2f, 0.8f}, 3, {0.2f, 0.8f}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<juce::Point<float>> mains;
        for (const float x : row.mains)
            mains.push_back({x, 0.5f});
        auto& points = curve().points;
        // Builds the curve by hand, like shape(), with each row's number of mains and every y at
        // 0.5.
        points.resize(3 * (int)mains.size() - 2);
        for (int i = 0; i < points.size(); ++i)
        {
            const int m = i / 3, t = i % 3;
            const float x0 = mains[(size_t)m].x;
            // Only t = 0 reaches the last main, so x0 there keeps mains from being read past its
            // end.
            const float x1 = m + 1 < (int)mains.size() ? mains[(size_t)m + 1].x : x0;
            points[i].x = x0 + (float)t / 3.0f * (x1 - x0);
            points[i].y = 0.5f;
            points[i].segType = CV_LINEAR;
        }
        curve().applySegmentRules();

        const bool segment = row.target < 0;
        // Decodes the target: -1 - (-4) = 3.
        const int index = segment ? -1 - row.target : row.target;
        // A segment is pressed halfway between its two ends. In the second row, points 3 and 6 sit
        // at 0.4 and 0.6, and both go, leaving 0.2 and 0.8.
        const float x = segment ? 0.5f * (stripX(index) + stripX(index + 3)) : stripX(index);
        gui_events::down(seg(), onMarkers(x), rightButton);
        EXPECT_EQ(mainXs(), row.left);
        EXPECT_EQ(seg().pressedPoint, -1);
        EXPECT_EQ(seg().pressedSegment, -1);
        EXPECT_FALSE(seg().picked);
        // The button still held: a drag moves no neighbour.
        const auto after = curve().points;
        gui_events::drag(seg(), onMarkers(x), onMarkers(x + 50.0f), rightButton);
        gui_events::up(seg(), onMarkers(x), onMarkers(x + 50.0f), juce::ModifierKeys());
        for (int i = 0; i < after.size(); ++i)
            EXPECT_EQ(curve().points[i].x, after[i].x);
    }
}

TEST_F(SegEditorTest, DragsMoveAPointOrASegmentThroughTheZoomAsOneUndoStep)
{
    const float w = (float)seg().getWidth();
    struct ROW
    {
        const char* name;
        double zoomStart, zoomEnd;
        bool segment;
        std::vector<float> mains;
    };
    // 30 pixels of a 597-pixel strip, times the zoom's span.
    const float d = 30.0f / w;
    const ROW rows[] = {
        {"point", 0.0, 1.0, false, {0.2f, 0.5f + d, 0.8f}},
        {"point, zoomed to half", 0.25, 0.75, false, {0.2f, 0.5f + 0.5f * d, 0.8f}},
        {"segment", 0.0, 1.0, true, {0.2f + d, 0.5f + d, 0.8f}},
    };
    // The press recorded the step that undoes the whole drag.
    const auto original = curve().points;
    gesture(onMarkers(stripX(3)), onMarkers(stripX(3) + 30.0f), leftButton, 30);
    ASSERT_NE(curve().points[3].x, original[3].x);
    data().pgm.undo();
    for (int i = 0; i < original.size(); ++i)
        EXPECT_NEAR(curve().points[i].x, original[i].x, 1.0e-6f) << "undone, point " << i;

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        shape({{0.2f, 0.3f}, {0.5f, 0.7f}, {0.8f, 0.4f}});
        // Zoomed to 0.25..0.75, one pixel is half as many curve units, so the point moves by 0.5
        // d.
        zoom().setRange(row.zoomStart, row.zoomEnd);
        const float x = row.segment ? 0.5f * (stripX(0) + stripX(3)) : stripX(3);
        gesture(onMarkers(x), onMarkers(x + 30.0f), leftButton, 30);
        const auto xs = mainXs();
        for (size_t i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(xs[i], row.mains[i], 1.0e-4f) << i;
        EXPECT_EQ(seg().pressedPoint, -1) << "released";
    }
}

TEST_F(SegEditorTest, TheShaperCurvesFirstPointStaysPut)
{
    data().currentCurveIndex = curve_role::shaper;
    // The index and the current-curve pointer are both set, since the helpers read the pointer.
    // The shaper curve is turned on and its snapping turned off, because SetUp only did that to
    // the curve that was current before.
    data().currentCurve = &data().curves[curve_role::shaper];
    curve().isOn = true;
    curve().snapX = curve().snapY = false;
    const auto first = curve().points[0];
    const float x = stripX(0);
    // Pressed one pixel right of the first point and dragged 59 pixels; neither its x nor its y
    // may change.
    gesture(onMarkers(x + 1.0f), onMarkers(x + 60.0f), leftButton, 20);
    EXPECT_EQ(curve().points[0].x, first.x);
    EXPECT_EQ(curve().points[0].y, first.y);
}

TEST_F(SegEditorTest, WheelScalesTheCurveASegmentOrAroundAPoint)
{
    struct ROW
    {
        const char* name;
        bool onLongBar;
        int place; // -1: middle of segment 0
        // Applies to a copy of the curve the call that one wheel unit should make, with the
        // arguments as given, so each row checks where the gesture is routed.
        std::function<void(CV_CURVE&)> expected;
    };
    const ROW rows[] = {
        {"long bar: the whole curve", true, -1, [](CV_CURVE& c) { c.stretchRange(0.05f, -1, -1); }},
        {"segment", false, -1, [](CV_CURVE& c) { c.stretchRange(0.05f, 0, 4); }},
        {"point", false, 3, [](CV_CURVE& c) { c.stretchAroundPoint(0.05f, 3); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        shape({{0.2f, 0.3f}, {0.5f, 0.7f}, {0.8f, 0.4f}});
        // Copied before the wheel, so both start from the same points.
        CV_CURVE expected(curve());
        row.expected(expected);
        const float x = row.place < 0 ? 0.5f * (stripX(0) + stripX(3)) : stripX(row.place);
        gui_events::wheel(seg(), row.onLongBar ? onBar(x) : onMarkers(x), 1.0f);
        for (int i = 0; i < curve().points.size(); ++i)
            EXPECT_NEAR(curve().points[i].x, expected.points[i].x, 1.0e-6f) << i;
    }
}

TEST_F(SegEditorTest, DoubleClickSelectsTheSegmentAndShiftExtendsTheBox)
{
    auto& cv = editor().cvContainer.editor;
    // The curve editor's height, not the strip's: the box spans the curve editor top to bottom.
    const float h = (float)cv.getHeight();
    gui_events::doubleClick(seg(), onMarkers(0.5f * (stripX(3) + stripX(6))));
    auto& selection = cv.selection;
    EXPECT_TRUE(selection.active);
    EXPECT_NEAR(selection.box.getX(), stripX(3), 1.0e-3f);
    EXPECT_NEAR(selection.box.getRight(), stripX(6), 1.0e-3f);
    EXPECT_EQ(selection.box.getY(), 0.0f);
    EXPECT_EQ(selection.box.getHeight(), h);
    // Double-clicking the segment from point 3 to point 6 selects both ends and the tangents
    // between them.
    EXPECT_EQ(selection.selected, (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(seg().pressedSegment, -1);

    // With Shift, the segment 0..3 joins the box, which then covers 0..6.
    gui_events::doubleClick(seg(), onMarkers(0.5f * (stripX(0) + stripX(3))), shiftLeft);
    EXPECT_NEAR(selection.box.getX(), stripX(0), 1.0e-3f);
    EXPECT_NEAR(selection.box.getRight(), stripX(6), 1.0e-3f);
    EXPECT_EQ(selection.selected, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // Without Shift a new box replaces the old one.
    gui_events::doubleClick(seg(), onMarkers(0.5f * (stripX(0) + stripX(3))));
    EXPECT_NEAR(selection.box.getRight(), stripX(3), 1.0e-3f);
}

TEST_F(SegEditorTest, PaintShowsMarkersSegmentsAndTheLongBar)
{
    namespace c = curveAreaColours;
    const auto image = kit_pixels::paint(seg());
    // The markers, the segment bars and the long bar are drawn scaled by 0.99 about the centre.
    auto at = [&](float x, float y)
    {
        const float cx = 0.5f * (float)seg().getWidth(), cy = 0.5f * (float)seg().getHeight();
        return image.getPixelAt((int)(cx + 0.99f * (x - cx)), (int)(cy + 0.99f * (y - cy)));
    };
    const float mid = 0.5f * (stripX(0) + stripX(3));
    EXPECT_EQ(at(stripX(3) + 0.5f, rowY(0.4f)), c::segMarker);
    EXPECT_EQ(at(mid, rowY(0.3f)), c::segSegment);
    EXPECT_EQ(at(mid, rowY(0.85f)), c::segCurveBar);
    EXPECT_EQ(at(0.5f * stripX(0), rowY(0.85f)), c::segBackground) << "left of the first point";
}

TEST_F(SegEditorTest, BadInputAtTheEditorsLimitsStaysFinite)
{
    // A full curve: 43 main points, 127 points.
    auto& points = curve().points;
    // maxPoints - 1 points here is 127, which is 3 × 43 - 2: 43 main points.
    points.resize(CV_CURVE::maxPoints - 1);
    for (int i = 0; i < points.size(); ++i)
    {
        points[i].x = (float)i / (float)(points.size() - 1);
        points[i].y = 0.5f + 0.4f * std::sin((float)i);
        // Cycles through types 0 to 8, tangent slots included.
        points[i].segType = i % 9;
    }
    curve().applySegmentRules();

    // Besides the whole view, three ranges of zero width are tried: one at each end and one in the
    // middle.
    const std::pair<double, double> zooms[] = {{0.0, 1.0}, {1.0, 1.0}, {0.0, 0.0}, {0.5, 0.5}};
    for (const auto size : {juce::Point<int>(599, 599), juce::Point<int>(1920, 1080)})
        for (const auto& [s, e] : zooms)
        {
            SCOPED_TRACE(size.toString() + " zoom " + juce::String(s) + ".." + juce::String(e));
            editor().setSizeWithinLimits(size.x, size.y);
            zoom().setRange(s, e);
            const float w = (float)seg().getWidth();
            const juce::Point<float> places[] = {onMarkers(0.5f * w), onBar(0.5f * w),
                                                 onMarkers(0.0f), onBar(w - 1.0f)};
            for (const auto at : places)
            {
                // Press and release at one spot, with two drags that do not move.
                gesture(at, at, leftButton, 2); // zero length
                // Far outside the strip in both axes, then the same far the other way.
                gesture(at, {-5000.0f, -5000.0f}, leftButton, 3);
                gesture(at, {5000.0f, 5000.0f}, leftButton, 3);
                gui_events::wheel(seg(), at, 3.0f);
                gui_events::wheel(seg(), at, -3.0f);
                gui_events::doubleClick(seg(), at);
                expectSaneCurve();
            }
            // One right-button drag of 3 pixels, so the curve is shortened by a delete before the
            // paint below.
            gesture(places[0], places[0].translated(3.0f, 0.0f), rightButton, 1);
            kit_pixels::paint(seg());
            expectSaneCurve();
        }
}

TEST_F(SegEditorTest, AReleaseEndsTheGestureEvenWithTheCurveSwitchedOffMeanwhile)
{
    // Each press grabs or picks something; the curve goes off (host automation, a program
    // slot) before the release. On again, a drag on the middle point moves that point only.
    struct ROW
    {
        const char* name;
        // A function, so stripX is read after shape() resets the curve for the row.
        std::function<juce::Point<float>()> pressAt;
    };
    const ROW rows[] = {
        {"the long bar", [this] { return onBar(0.5f * (stripX(0) + stripX(3))); }},
        {"the left handle", [this] { return onBar(stripX(0)); }},
        {"the right handle", [this] { return onBar(stripX(6)); }},
        {"a point", [this] { return onMarkers(stripX(3)); }},
        {"a segment", [this] { return onMarkers(0.5f * (stripX(3) + stripX(6))); }},
    };
    // The same 30 pixels as a fraction of the strip width as in the drag test, unzoomed.
    const float d = 30.0f / (float)seg().getWidth();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        shape({{0.2f, 0.3f}, {0.5f, 0.7f}, {0.8f, 0.4f}});
        const auto from = row.pressAt();
        gui_events::down(seg(), from, leftButton);
        gui_events::drag(seg(), from, from.translated(10.0f, 0.0f), leftButton);
        // The curve goes off between the drag and the release, so the release comes while it is
        // off.
        curve().isOn = false;
        gui_events::up(seg(), from, from.translated(10.0f, 0.0f), juce::ModifierKeys());
        curve().isOn = true;
        // The release must clear every grab flag and pressed index even with the curve off.
        EXPECT_FALSE(seg().wholeGrabbed || seg().leftGrabbed || seg().rightGrabbed);
        EXPECT_EQ(seg().pressedPoint, -1);
        EXPECT_EQ(seg().pressedSegment, -1);
        EXPECT_FALSE(seg().picked) << "no highlight left in the curve editor";

        shape({{0.2f, 0.3f}, {0.5f, 0.7f}, {0.8f, 0.4f}});
        // A fresh drag of the middle point: only it moves, by d, which shows no earlier grab or
        // pick carried over.
        gesture(onMarkers(stripX(3)), onMarkers(stripX(3) + 30.0f), leftButton, 30);
        const auto xs = mainXs();
        EXPECT_NEAR(xs[0], 0.2f, 1.0e-4f);
        EXPECT_NEAR(xs[1], 0.5f + d, 1.0e-4f);
        EXPECT_NEAR(xs[2], 0.8f, 1.0e-4f);
    }
}
