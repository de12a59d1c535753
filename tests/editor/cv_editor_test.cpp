// The curve editor's gestures over the real engine data object, module by module: insertion on
// the drawn curve, deletion, drags with their modifiers, draw mode, the wheel, double clicks, the
// magnitude module's cutoff box and band edges, one undo step per press, and the degenerate
// gestures.

#include "support/curve_editor_fixture.h"
#include "core/processor.h"

#include <array>
#include <functional>

namespace
{
using namespace gui_events;
// Tests drive the curve editor through the fixture's gesture helpers (showModule, press, dragPath,
// hover, wheel, doubleClick, down/drag/up) and then check the engine data those gestures change:
// the curve's points, the zoom range, the cutoff fader and its host parameter, the band edges and
// the undo history. Most tests loop over rows of cases over one shared data object, so zoom, move
// flags and draw mode are set back to their plain values before the next row or test relies on
// them. The constants here build the mouse events; shift is a bare flag so it can be combined
// through withFlags.
const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};
const juce::ModifierKeys ctrl{juce::ModifierKeys::ctrlModifier};
const int shift = juce::ModifierKeys::shiftModifier;

// Gives a trace label for a curve_role index by indexing the seven names directly, so the index
// has to lie in 0..6.
const char* moduleName(int m)
{
    static const char* names[] = {"phase", "freq", "corr", "dyna", "shaper", "lfo1", "lfo2"};
    return names[m];
}
} // namespace

TEST_F(CurveEditorTest, InsertLandsOnTheDrawnCurveAndDeleteTakesItBack)
{
    struct Row
    {
        // Which module the row edits, the zoom window it sets, and where across the editor the
        // right press lands.
        int module;
        double zoomStart, zoomEnd;
        float xFraction; // of the editor's width
    } rows[] = {
        {curve_role::phase, 0.0, 1.0, 0.41f}, {curve_role::freq, 0.2, 0.7, 0.5f},
        {curve_role::corr, 0.0, 1.0, 0.5f},   {curve_role::dyna, 0.0, 1.0, 0.6f},
        {curve_role::shaper, 0.0, 1.0, 0.4f}, {curve_role::lfo1, 0.0, 1.0, 0.3f},
        {curve_role::lfo2, 0.1, 0.6, 0.5f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(moduleName(row.module));
        showModule(row.module);
        zoom().setRange(row.zoomStart, row.zoomEnd);
        // Rounded to a whole pixel so the press and the curve x the test later searches for
        // (within 1e-4) come from the same screen position.
        const float sx = std::round(row.xFraction * width());
        // freeY gives an optional screen height at sx; the row cannot press anywhere without one,
        // so it stops there.
        const auto sy = freeY(sx);
        ASSERT_TRUE(sy.has_value());
        const float x = cv().screenToCurveX(sx);
        // The screen x maps linearly through the zoom window: for the freq row, 0.2 + 0.5 × (0.7 −
        // 0.2) = 0.45.
        EXPECT_NEAR(x, row.zoomStart + row.xFraction * (row.zoomEnd - row.zoomStart), 2e-3);

        // The curve as drawn before, at the target and around it.
        const double expectedY = curve().valueAt(x, true);
        // Probes at ±0.01 and ±0.04 around the target show that the insertion does not reshape the
        // curve on either side of it.
        std::array<double, 5> probes{x - 0.04, x - 0.01, x, x + 0.01, x + 0.04};
        std::array<double, 5> before{};
        for (size_t i = 0; i < probes.size(); ++i)
            before[i] = curve().valueAt(probes[i], true);
        const int count = curve().points.size();

        press({sx, *sy}, right);
        // A right press off any point adds one main point together with its two tangent points,
        // hence three more entries.
        ASSERT_EQ(curve().points.size(), count + 3);
        int inserted = -1;
        // Main points sit at every third index, so only those are searched for the new one.
        for (int i = 0; i < curve().points.size(); i += 3)
            if (std::abs(curve().points[i].x - x) < 1e-4f)
                inserted = i;
        ASSERT_GE(inserted, 0);
        // The new main point takes the height the curve already had at that x, so the drawn curve
        // does not jump.
        EXPECT_NEAR(curve().points[inserted].y, expectedY, 2e-3);
        for (size_t i = 0; i < probes.size(); ++i)
            EXPECT_NEAR(curve().valueAt(probes[i], true), before[i], 2e-3) << "probe " << i;
        expectSound(curve());

        // The same right button on the new main point deletes it, bringing the count back to where
        // it started.
        press(screenOf(inserted), right);
        EXPECT_EQ(curve().points.size(), count) << "a right click on a main point deletes it";
        expectSound(curve());
        // The zoom window stays set on the shared data, so it is reset before the next row's
        // module.
        zoom().setRange(0.0, 1.0);
    }
}

TEST_F(CurveEditorTest, EveryPressRecordsOneUndoStepOfTheCurve)
{
    for (int module : {curve_role::phase, curve_role::dyna, curve_role::lfo1})
    {
        SCOPED_TRACE(moduleName(module));
        showModule(module);
        // The first snapshot is the curve before any gesture; each gesture appends one, so the
        // undo loop below can compare against the snapshot just before it.
        std::vector<std::vector<juce::Point<float>>> history{pointsOf(curve())};

        // Insert, drag the new point, wheel on it: three presses, three changes.
        const float sx = 0.37f * width();
        press({sx, *freeY(sx)}, right);
        history.push_back(pointsOf(curve()));
        int main = -1;
        // Skips the first and last main points and picks the one drawn within 2 pixels of where
        // the insert was pressed.
        for (int i = 3; i + 1 < curve().points.size(); i += 3)
            if (std::abs(screenOf(i).x - sx) < 2.0f)
                main = i;
        ASSERT_GT(main, 0);
        const auto at = screenOf(main);
        dragPath(at, {at + juce::Point<float>(0.0f, -17.0f)});
        history.push_back(pointsOf(curve()));
        hover(screenOf(main));
        // Hovered first so that the wheel acts on the point and not on the zoom; the check below
        // only asks that it changes the curve.
        wheel(cv(), screenOf(main), 1.0f);
        history.push_back(pointsOf(curve()));
        for (size_t i = 1; i < history.size(); ++i)
            EXPECT_NE(history[i], history[i - 1]) << "gesture " << i << " changed the curve";

        // Undo runs newest first: with four snapshots, three undos must give history[2], then [1],
        // then [0], so each press recorded exactly one step.
        for (size_t i = history.size() - 1; i > 0; --i)
        {
            data().pgm.undo();
            EXPECT_EQ(pointsOf(curve()), history[i - 1]) << "one undo takes back gesture " << i;
        }
    }
}

TEST_F(CurveEditorTest, DragsFollowMoveFlagsAndModifiers)
{
    struct Row
    {
        // moveX and moveY are the data flags that lock an axis; xMoves and yMoves are what the
        // drag should then do to point 3.
        const char* name;
        bool moveX, moveY;
        juce::ModifierKeys mods;
        bool xMoves, yMoves;
        bool fine;
    } rows[] = {
        {"both axes", true, true, left, true, true, false},
        {"x locked", false, true, left, false, true, false},
        {"y locked", true, false, left, true, false, false},
        {"fine", true, true, left.withFlags(juce::ModifierKeys::ctrlModifier), true, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        showModule(curve_role::phase);
        curve().initDefault();
        // These flags stay on the data object, so they are set back to true once all rows have
        // run.
        data().moveX = row.moveX;
        data().moveY = row.moveY;
        const auto before = curve().points[3];
        const auto at = screenOf(3);
        // Two steps that end 40 pixels right and 30 pixels up from the main point at index 3.
        dragPath(at,
                 {at + juce::Point<float>(20.0f, -15.0f), at + juce::Point<float>(40.0f, -30.0f)},
                 row.mods);
        const auto after = curve().points[3];
        const float dx = after.x - before.x, dy = after.y - before.y;
        EXPECT_EQ(dx != 0.0f, row.xMoves);
        EXPECT_EQ(dy != 0.0f, row.yMoves);
        if (row.fine)
        {
            // With Ctrl the x change stays below a quarter of what the same 40 pixels give without
            // it.
            EXPECT_LT(std::abs(dx), 0.25f * 40.0f / width()) << "Ctrl slows the drag";
        }
        else if (row.xMoves)
        {
            // Unmodified, 40 pixels across the full axis are 40/width in curve units.
            EXPECT_NEAR(dx, 40.0f / width(), 0.01f);
        }
        expectSound(curve());
    }
    data().moveX = data().moveY = true;

    // Shift ties the tangents: dragging the first tangent of the middle point turns the tangent
    // before that point to the opposite side.
    showModule(curve_role::phase);
    curve().initDefault();
    // Index 4 is the tangent after main point 3 and index 2 the one before it.
    const auto tangent = screenOf(4);
    dragPath(tangent, {tangent + juce::Point<float>(0.0f, -40.0f)}, left.withFlags(shift));
    const auto& p = curve().points;
    // The cross product of (p4 − p3) and (p2 − p3) is zero only when both tangents lie on one line
    // through p3; the y checks put them on opposite sides.
    const float cross =
        (p[4].x - p[3].x) * (p[2].y - p[3].y) - (p[4].y - p[3].y) * (p[2].x - p[3].x);
    EXPECT_GT(p[4].y, 0.55f);
    EXPECT_LT(p[2].y, 0.45f);
    EXPECT_NEAR(cross, 0.0f, 1e-4f) << "the tangents stay on one line through the main point";
}

TEST_F(CurveEditorTest, ShaperOriginDrawModeAndReadouts)
{
    showModule(curve_role::shaper);
    const auto origin = curve().points[0];
    dragPath(screenOf(0), {screenOf(0) + juce::Point<float>(60.0f, -60.0f)});
    EXPECT_EQ(curve().points[0].x, origin.x);
    EXPECT_EQ(curve().points[0].y, origin.y) << "the shaper's first point does not move";

    // Draw mode: a left press on empty space sets the curve there to the mouse's height.
    showModule(curve_role::phase);
    curve().initDefault();
    data().drawMode = true;
    const float sx = 0.45f * width();
    const float sy = 0.2f * height();
    press({sx, sy}, left);
    // Screen height runs downward and curve value upward, so a press at 0.2 of the height should
    // set the curve near 1 − 0.2 = 0.8.
    EXPECT_NEAR(curve().valueAt(cv().screenToCurveX(sx), true), 0.8, 0.1);
    data().drawMode = false;

    // A periodic segment's tangent drag tells the shape parameters; the wheel on a tangent
    // steps the shape and names it.
    showModule(curve_role::lfo1);
    curve().setSegType(0, CV_SINUS);
    // Zeroed first, so the value 1 checked after the drag shows that the drag itself raised the
    // readout.
    cv().readoutAlpha = 0.0f;
    dragPath(screenOf(1), {screenOf(1) + juce::Point<float>(0.0f, -10.0f)});
    EXPECT_TRUE(cv().readoutText.startsWith("Y amp: ")) << cv().readoutText;
    EXPECT_EQ(cv().readoutAlpha, 1.0f);
    hover(screenOf(4));
    ASSERT_EQ(cv().hoveredIndex, 4);
    // A wheel step down on tangent 4 changes the shape of the segment that starts at main point 3,
    // which is why points[3] is checked.
    wheel(cv(), screenOf(4), -1.0f);
    EXPECT_EQ(curve().points[3].segType, CV_BEZIER1);
    EXPECT_EQ(cv().readoutText, "bezier1");
}

TEST_F(CurveEditorTest, WheelOverEmptySpaceZoomsAroundTheMouseWithinTheAxis)
{
    struct Row
    {
        // deltaY is one wheel step and span is the zoom width expected after it.
        const char* name;
        float deltaY;
        juce::ModifierKeys mods;
        double span;
    } rows[] = {
        {"in", 1.0f, {}, 0.5},
        {"in, Ctrl ten times slower", 1.0f, ctrl, 0.95},
        {"far out stays on the axis", -10.0f, {}, 1.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        showModule(curve_role::lfo1);
        zoom().setRange(0.0, 1.0);
        // A quarter of the way across and on the curve but away from any point, so the wheel
        // reaches empty space.
        const juce::Point<float> at{0.25f * width(), *freeY(0.25f * width())};
        hover(at);
        const float before = cv().screenToCurveX(at.x);
        wheel(cv(), at, row.deltaY, row.mods);
        EXPECT_NEAR(zoom().end - zoom().start, row.span, 1e-3);
        EXPECT_GE(zoom().start, 0.0);
        EXPECT_LE(zoom().end, 1.0);
        if (row.span < 1.0)
        {
            // The zoom is anchored at the mouse: the curve x under the same screen x moves by less
            // than 2e-3.
            EXPECT_NEAR(cv().screenToCurveX(at.x), before, 2e-3) << "the x under the mouse stays";
        }
    }
    zoom().setRange(0.0, 1.0);
}

TEST_F(CurveEditorTest, DoubleClickInsertsAtTheMouseOrDeletes)
{
    showModule(curve_role::phase);
    curve().initDefault();
    const int count = curve().points.size();
    const float sx = 0.7f * width(), sy = 0.3f * height();
    ASSERT_TRUE(freeY(sx).has_value());
    hover({sx, sy});
    // No point may be hovered here, or the double click would delete a point instead of inserting
    // one.
    ASSERT_LT(cv().hoveredIndex, 0);
    doubleClick(cv(), {sx, sy});
    ASSERT_EQ(curve().points.size(), count + 3);
    int inserted = -1;
    for (int i = 0; i < curve().points.size(); i += 3)
        if (std::abs(screenOf(i).x - sx) < 1.5f)
            inserted = i;
    ASSERT_GE(inserted, 0);
    // The mouse sits at 0.3 of the height, so the new point is expected near 1 − 0.3 = 0.7.
    EXPECT_NEAR(curve().points[inserted].y, 1.0f - sy / height(), 0.01f)
        << "the new point is lifted to the mouse";

    hover(screenOf(inserted));
    doubleClick(cv(), screenOf(inserted));
    EXPECT_EQ(curve().points.size(), count);
    expectSound(curve());
}

TEST_F(CurveEditorTest, CutoffBoxDragsTheFaderAndTellsTheHost)
{
    showModule(curve_role::freq);
    paintImage(); // places the cutoff box
    auto& fader = data().fftSettings.cutoffFader;
    auto& parameter = static_cast<juce::AudioProcessorParameter&>(*harness.processor->cutoffParam);
    const auto box = cv().cutoffBox;
    ASSERT_FALSE(box.isEmpty());
    const auto inside = box.getCentre();

    fader = 0.0f;
    hover(inside);
    down(cv(), inside, left);
    // The editor's mouse record says the last step went 10 pixels up.
    data().mouseTracker.dy = -10;
    // The event itself carries no motion, since both of its positions are the same point; the
    // 10-pixel step recorded above moves the fader from 0 to 0.1.
    cv().mouseDrag(make(cv(), inside, left, 1, inside, true));
    up(cv(), inside, inside, {});
    EXPECT_NEAR(fader.load(), 0.1f, 1e-5f);
    // The host value is (0.1 + 1) / 2 = 0.55.
    EXPECT_NEAR(parameter.getValue(), 0.55f, 0.006f) << "the host hears (fader + 1) / 2";

    // A right click in the box resets it, and the host hears that too.
    press(inside, right);
    EXPECT_EQ(fader.load(), 0.0f);
    EXPECT_NEAR(parameter.getValue(), 0.5f, 0.006f);
}

TEST_F(CurveEditorTest, BandEdgeDragsStopAtTheTopAndFollowTheirEdgeThroughTheSort)
{
    showModule(curve_role::freq);
    auto& split = data().fftSettings.bandSplit;
    auto& edges = split.edges;
    // Three bands have two movable edges, at 200 Hz and 2000 Hz; edge 2 is the top one.
    split.numBands = 3;
    edges[0].freq = 200.0f;
    edges[1].freq = 2000.0f;
    paintImage();
    auto labelCentre = [&](int i)
    {
        const auto& r = edges[(size_t)i].labelBounds;
        // Half the label's height measured from 0, so the grab point sits inside labels drawn
        // along the top of the editor.
        return juce::Point<float>((float)r.x + (float)r.width / 2.0f, (float)r.height / 2.0f);
    };

    // Edge 0 dragged past edge 1: the sort swaps them and the drag stays with the moved edge.
    const auto from = labelCentre(0);
    // The right end of edge 1's label; the drag below ends 40 pixels past it, taking edge 0's
    // frequency above 2000 Hz.
    const float edge1X = (float)(edges[1].labelBounds.x + edges[1].labelBounds.width);
    hover(from);
    down(cv(), from, left);
    ASSERT_EQ(cv().draggedBand, 0);
    drag(cv(), from, {from.x + (edge1X - from.x) + 40.0f, from.y});
    EXPECT_EQ(cv().draggedBand, 1) << "the dragged edge now sits second";
    EXPECT_GT(edges[1].freq.load(), 2000.0f);
    EXPECT_FLOAT_EQ(edges[0].freq.load(), 2000.0f) << "the passed edge is untouched";
    // Another 20 pixels: edge 0 still reads 2000 Hz, so the drag kept following the edge that
    // moved to index 1.
    drag(cv(), from, {from.x + (edge1X - from.x) + 60.0f, from.y});
    EXPECT_FLOAT_EQ(edges[0].freq.load(), 2000.0f) << "further steps still move the same edge";
    up(cv(), from, from, {});

    // Zoomed in, a drag to the far right stops at the axis' top.
    zoom().setRange(0.2, 0.6);
    paintImage();
    const auto grab = labelCentre(1);
    hover(grab);
    down(cv(), grab, left);
    ASSERT_EQ(cv().draggedBand, 1);
    // Five widths to the right, far beyond the axis; the edge should end within 1 Hz of maxFreq.
    drag(cv(), grab, {grab.x + 5.0f * width(), grab.y});
    up(cv(), grab, grab, {});
    EXPECT_NEAR(edges[1].freq.load(), data().fftSettings.maxFreq, 1.0f);
    zoom().setRange(0.0, 1.0);

    // The top edge's label is never drawn: a press where its stale rectangle sits drags nothing.
    paintImage();
    // A rectangle set by hand for the top edge, whose label is never drawn.
    edges[2].labelBounds = {100, 100, 65, 20};
    const juce::Point<float> stale{130.0f, 110.0f};
    hover(stale);
    ASSERT_LT(cv().hoveredIndex, 0);
    down(cv(), stale, left);
    EXPECT_EQ(cv().draggedBand, -1);
    up(cv(), stale, stale, {});
}

TEST_F(CurveEditorTest, DegenerateGesturesLeaveASoundCurve)
{
    showModule(curve_role::phase);
    curve().initDefault();

    // A press and release without motion, and drags far outside the component.
    const auto main = screenOf(3);
    dragPath(main, {main});
    EXPECT_FLOAT_EQ(curve().points[3].x, 0.5f);
    // The second drag runs to points 500 pixels outside two opposite corners.
    dragPath(screenOf(3), {{-500.0f, -500.0f}, {width() + 500.0f, height() + 500.0f}});
    expectSound(curve());
    dragPath({0.6f * width(), 5.0f}, {{-300.0f, height() + 300.0f}});
    expectSound(curve());

    // A press exactly on a main point's x inserts nothing.
    curve().initDefault();
    // Only on even widths does half the width map exactly to curve x 0.5, the middle main point of
    // the default curve.
    if (cv().getWidth() % 2 == 0)
    {
        const int count = curve().points.size();
        const float sx = 0.5f * width();
        ASSERT_EQ(cv().screenToCurveX(sx), 0.5f);
        press({sx, height() - 3.0f}, right);
        EXPECT_EQ(curve().points.size(), count);
    }

    // A full curve takes no point; a two-point curve loses none.
    auto& pts = curve().points;
    // 127 entries hold main points at 0, 3, …, 126: 43 of them, evenly spaced at height 0.5.
    pts.resize(127);
    for (int i = 0; i < pts.size(); ++i)
    {
        pts[i].x = (float)i / 126.0f;
        pts[i].y = 0.5f;
    }
    curve().refresh();
    press({0.33f * width(), 5.0f}, right);
    EXPECT_EQ(curve().points.size(), 127);
    showModule(curve_role::corr);
    curve().initDefault();
    // The default correlation curve has only its two end points, so the right press must not
    // delete one.
    ASSERT_EQ(curve().numMainPoints(), 2);
    press(screenOf(0), right);
    EXPECT_EQ(curve().numMainPoints(), 2);

    // A zoom collapsed to one point: positions stay finite.
    showModule(curve_role::lfo1);
    // A zoom window of zero width: screen and curve positions must still come out finite.
    zoom().setRange(0.5, 0.5);
    hover({10.0f, 10.0f});
    EXPECT_TRUE(std::isfinite(cv().screenToCurveX(10.0f)));
    EXPECT_TRUE(std::isfinite(screenOf(3).x));
    dragPath({10.0f, 10.0f}, {{20.0f, 30.0f}});
    press({10.0f, 10.0f}, right);
    paintImage();
    expectSound(curve());
    zoom().setRange(0.0, 1.0);

    // With the curve off nothing reacts and nothing is recorded.
    curve().isOn = false;
    // Snapshot taken with the curve off; neither the press nor the drag may change it.
    const auto before = pointsOf(curve());
    press({0.5f * width(), 0.5f * height()}, right);
    dragPath(screenOf(3), {screenOf(3) + juce::Point<float>(30.0f, 30.0f)});
    EXPECT_EQ(pointsOf(curve()), before);
}

TEST_F(CurveEditorTest, AReleaseEndsTheGestureEvenWithTheCurveSwitchedOffMeanwhile)
{
    // Each gesture: where it is pressed, in which module. The curve goes off (host automation,
    // a program slot) before the release; on again, a drag on a point moves that point only.
    struct Row
    {
        const char* name;
        int module;
        // A function, so the press position is read after the paint below has placed the cutoff
        // box and the band labels.
        std::function<juce::Point<float>()> pressAt;
    } rows[] = {
        {"the cutoff box", curve_role::freq, [this] { return cv().cutoffBox.getCentre(); }},
        {"a band edge's label", curve_role::freq,
         [this]
         {
             const auto& r = data().fftSettings.bandSplit.edges[0].labelBounds;
             return juce::Point<float>((float)r.x + 0.5f * (float)r.width, 0.5f * (float)r.height);
         }},
        {"a point", curve_role::phase, [this] { return screenOf(3); }},
        {"a rubber band", curve_role::phase,
         [this] { return screenOf(3) + juce::Point<float>(-60.0f, -80.0f); }},
    };
    auto& split = data().fftSettings.bandSplit;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        showModule(row.module);
        curve().initDefault();
        split.numBands = 3;
        split.edges[0].freq = 200.0f;
        split.edges[1].freq = 2000.0f;
        paintImage(); // places the cutoff box and the band labels
        const auto from = row.pressAt();
        hover(from);
        down(cv(), from, left);
        // Three drag steps of 20 pixels right and 25 down each, then the release 60 and 75 pixels
        // away.
        for (int i = 1; i <= 3; ++i)
            drag(cv(), from, from + juce::Point<float>(20.0f * (float)i, 25.0f * (float)i), left);
        // The curve is switched off between the last drag step and the release.
        curve().isOn = false;
        up(cv(), from, from + juce::Point<float>(60.0f, 75.0f), {});
        curve().isOn = true;
        EXPECT_FALSE(cv().editing);
        EXPECT_FALSE(cv().cutoffDrag);
        EXPECT_EQ(cv().draggedBand, -1);
        EXPECT_FALSE(cv().selection.moving);
        EXPECT_EQ(cv().selection.active, cv().selection.ready) << "no band left half made";

        const float fader = data().fftSettings.cutoffFader.load();
        const float edge0 = split.edges[0].freq.load(), edge1 = split.edges[1].freq.load();
        const float y = curve().points[3].y;
        // A fresh drag moves point 3 up by 30/height, while the fader and both edges keep their
        // values, so no earlier gesture is still running.
        dragPath(screenOf(3), {screenOf(3) + juce::Point<float>(0.0f, -30.0f)});
        EXPECT_NEAR(curve().points[3].y - y, 30.0f / height(), 2e-3f);
        EXPECT_EQ(data().fftSettings.cutoffFader.load(), fader);
        EXPECT_EQ(split.edges[0].freq.load(), edge0);
        EXPECT_EQ(split.edges[1].freq.load(), edge1);
    }
}
