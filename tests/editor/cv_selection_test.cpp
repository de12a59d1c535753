// The curve editor's rubber-band selection: what a box collects, how its handles scale and move
// the points, deleting, clearing and selecting all.

#include "support/curve_editor_fixture.h"

#include <functional>

namespace
{
using namespace gui_events;
const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};
} // namespace

class CurveSelectionTest : public CurveEditorTest
{
  protected:
    void SetUp() override
    {
        CurveEditorTest::SetUp();
        showModule(curve_role::phase);
        curve().initDefault();
        curve().snapX = curve().snapY = false;
    }

    // A rubber band from one corner to the other, pressed where no point is.
    void band(juce::Point<float> from, juce::Point<float> to)
    {
        hover(from);
        ASSERT_LT(cv().hoveredIndex, 0) << "the band starts where no point is";
        dragPath(from, {to});
    }

    // Selects the middle main point (and only it) of the flat default curve.
    void selectMiddlePoint()
    {
        const auto middle = screenOf(3);
        band(middle + juce::Point<float>(-60.0f, -80.0f),
             middle + juce::Point<float>(60.0f, 80.0f));
        ASSERT_TRUE(cv().selection.ready);
    }
};

TEST_F(CurveSelectionTest, TwoTangentsOfALinearOrStepSegmentSelectTheWholeSegment)
{
    for (int type : {CV_LINEAR, CV_STEP})
    {
        SCOPED_TRACE(CV_CURVE::segTypeNames[(size_t)type]);
        curve().initDefault();
        curve().setSegType(3, type);
        cv().resetSelection();
        // Both tangents sit midway between the segment's main points.
        const auto tangent = screenOf(4);
        ASSERT_LT(tangent.getDistanceFrom(screenOf(5)), 1.0f);
        band(tangent + juce::Point<float>(-25.0f, -50.0f),
             tangent + juce::Point<float>(25.0f, 50.0f));
        const auto& sel = cv().selection;
        EXPECT_EQ(sel.selected, (std::vector<int>{3, 4, 5, 6}));
        EXPECT_TRUE(sel.ready);
        EXPECT_NEAR(sel.box.getX(), screenOf(3).x, 0.5f);
        EXPECT_NEAR(sel.box.getRight(), screenOf(6).x, 0.5f);
    }
}

TEST_F(CurveSelectionTest, ABandAroundNothingLeavesNoSelection)
{
    band({0.1f * width(), 5.0f}, {0.2f * width(), 0.2f * height()});
    EXPECT_FALSE(cv().selection.active);
    EXPECT_TRUE(cv().selection.selected.empty());
}

TEST_F(CurveSelectionTest, DraggingTheBoxMovesThePointsByTheMouseThroughTheZoom)
{
    zoom().setRange(0.25, 0.75);
    selectMiddlePoint();
    const auto before = curve().points[3];
    const auto inside =
        (cv().selection.box.getCentre() + juce::Point<float>(30.0f, 30.0f)).toInt().toFloat();
    dragPath(inside, {inside + juce::Point<float>(40.0f, -20.0f)});
    EXPECT_NEAR(curve().points[3].x - before.x, 40.0f / width() * 0.5f, 1e-4f);
    EXPECT_NEAR(curve().points[3].y - before.y, 20.0f / height(), 1e-4f);
    EXPECT_EQ(cv().selection.selected, (std::vector<int>{3})) << "the release collects again";
    zoom().setRange(0.0, 1.0);
}

TEST_F(CurveSelectionTest, EdgeHandleScalesTheSelectedPoints)
{
    // The whole right half: the middle point and what follows it.
    const auto middle = screenOf(3);
    band(middle + juce::Point<float>(-40.0f, -60.0f), {width(), middle.y + 60.0f});
    ASSERT_TRUE(cv().selection.ready);
    const auto start = cv().selection.box;
    const auto handle = cv().selection.handles[CV_SELECTION::left].getCentre();
    hover(handle);
    ASSERT_EQ(cv().selection.grabbedHandle, CV_SELECTION::left);
    const float x4 = curve().points[4].x;
    dragPath(handle, {handle + juce::Point<float>(30.0f, 0.0f)});
    // The left edge moved right by 30 px: points map from the old box onto the narrower one.
    const float from0 = start.getX() / width(), from1 = start.getRight() / width();
    const float to0 = (start.getX() + 30.0f) / width();
    EXPECT_NEAR(curve().points[4].x, to0 + (x4 - from0) * (from1 - to0) / (from1 - from0), 2e-3f);
    expectSound(curve());
}

TEST_F(CurveSelectionTest, WidthHandleGrowsAsSoonAsTheMouseTurnsBack)
{
    selectMiddlePoint();
    const auto handle = cv().selection.handles[CV_SELECTION::width].getCentre();
    hover(handle);
    ASSERT_EQ(cv().selection.grabbedHandle, CV_SELECTION::width);
    down(cv(), handle, left);
    juce::Point<float> at = handle;
    for (int i = 0; i < 25; ++i)
        drag(cv(), handle, at += juce::Point<float>(0.0f, 10.0f), left);
    EXPECT_FLOAT_EQ(cv().selection.box.getWidth(), cv().selection.minSize);
    drag(cv(), handle, at += juce::Point<float>(0.0f, -10.0f), left);
    EXPECT_GT(cv().selection.box.getWidth(), cv().selection.minSize);
    up(cv(), handle, at, {});
}

TEST_F(CurveSelectionTest, DeletingKeepsTwoMainPointsAndJoinsTheNeighbours)
{
    // An interior main point: the tangent before it and the one after it join its neighbours.
    curve().insertPoint(0.75f, 0.3f);
    const auto before = pointsOf(curve());
    selectMiddlePoint();
    ASSERT_EQ(cv().selection.selected, (std::vector<int>{3}));
    hover(screenOf(3));
    press(screenOf(3), right);
    ASSERT_EQ(curve().points.size(), (int)before.size() - 3);
    EXPECT_EQ(pointsOf(curve())[1], before[1]);
    EXPECT_EQ(pointsOf(curve())[2], before[5]);
    EXPECT_FALSE(cv().selection.active);

    // Everything selected: the curve keeps two main points.
    cv().selectAllPoints();
    EXPECT_EQ((int)cv().selection.selected.size(), curve().points.size());
    cv().deleteSelectedPoints();
    EXPECT_EQ(curve().numMainPoints(), 2);
    expectSound(curve());
}

TEST_F(CurveSelectionTest, ClearMarkerAndPressOutsideResetTheSelection)
{
    selectMiddlePoint();
    const auto marker = cv().selection.clearMarker.getCentre();
    press(marker, left);
    EXPECT_FALSE(cv().selection.active);

    selectMiddlePoint();
    press({2.0f, 2.0f}, left);
    EXPECT_FALSE(cv().selection.active);

    // The segment editor writes a box and lets the curve editor collect.
    cv().selection.box = {0.0f, 0.0f, width(), height()};
    cv().selection.active = true;
    cv().collectSelectedPoints();
    EXPECT_EQ((int)cv().selection.selected.size(), curve().points.size());
}

TEST_F(CurveSelectionTest, APointHoveredBeforeASelectionCameUpTakesNoGestureOutsideTheBox)
{
    auto& strip = editor().cvContainer.segEditor;
    struct Row
    {
        const char* name;
        std::function<void()> select;
    } rows[] = {
        {"all points selected by the key",
         [&] { EXPECT_TRUE(gui_events::key(editor(), juce::KeyPress('a', 0, 'a'))); }},
        {"a segment selected by a double click in the strip",
         [&]
         {
             cv().mouseExit(make(cv(), screenOf(3), {}));
             const auto segment = (float)(0.5 * (strip.stripX(0.5) + strip.stripX(1.0)));
             doubleClick(strip, {segment, 0.3f * (float)strip.getHeight()});
             cv().mouseEnter(make(cv(), screenOf(3), {}));
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        curve().initDefault();
        cv().resetSelection();
        zoom().setRange(0.0, 1.0);
        hover(screenOf(3));
        ASSERT_EQ(cv().hoveredIndex, 3);
        row.select();
        ASSERT_TRUE(cv().selection.ready);
        const auto before = pointsOf(curve());

        // Away from every point and outside the box: the wheel zooms, a drag draws a new band.
        const juce::Point<float> away{0.15f * width(), *freeY(0.15f * width())};
        ASSERT_FALSE(cv().selection.box.contains(away));
        hover(away);
        wheel(cv(), away, 1.0f);
        EXPECT_NEAR(zoom().end - zoom().start, 0.5, 1e-3) << "the wheel zoomed";
        EXPECT_EQ(pointsOf(curve()), before);
        zoom().setRange(0.0, 1.0);
        dragPath(away, {away + juce::Point<float>(60.0f, 40.0f)});
        EXPECT_EQ(pointsOf(curve()), before) << "the press outside the box moved no point";
    }
}

TEST_F(CurveSelectionTest, TheHoverIsFoundAgainWhenTheSelectionEnds)
{
    // While the selection is up the mouse tests only its handles: the press outside the box
    // that ends it finds the point under it, and the drag moves that point.
    selectMiddlePoint();
    const auto tangent = screenOf(1);
    ASSERT_FALSE(cv().selection.box.contains(tangent));
    hover(tangent);
    const float y = curve().points[1].y;
    dragPath(tangent, {tangent + juce::Point<float>(0.0f, -30.0f)});
    EXPECT_FALSE(cv().selection.active);
    EXPECT_NEAR(curve().points[1].y - y, 30.0f / height(), 2e-3f);
}
