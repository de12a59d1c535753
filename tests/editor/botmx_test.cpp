// The modulation grid: cells and boxes by fractions, the cell under a press, every gesture on a
// route with its source's undo step, Ctrl + double click, and the live areas the refresh
// repaints, also of a source switched on elsewhere.

#include "support/editor_fixture.h"
#include "support/repaint_log.h"

#include <cmath>
#include <functional>
#include <thread>

namespace
{
using Mods = juce::ModifierKeys;
const Mods left = Mods::leftButtonModifier;
const Mods right = Mods::rightButtonModifier;
const Mods middle = Mods::middleButtonModifier;
const Mods ctrlLeft = Mods(Mods::leftButtonModifier | Mods::ctrlModifier);

// Rounds each edge of the float rectangle to whole pixels, so it can be compared with the integer
// areas in liveRects; a cell such as (301, 361, 98, 38) has edges 301, 361, 399 and 399 and comes
// back unchanged.
juce::Rectangle<int> snapped(juce::Rectangle<float> r)
{
    return juce::Rectangle<int>::leftTopRightBottom(
        juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getRight()),
        juce::roundToInt(r.getBottom()));
}
} // namespace

// Fixture for the modulation grid inside a full editor. Its helpers address sources and routes by
// column s and row d, and feed presses straight to the grid component.
class Grid : public EditorTest
{
  protected:
    void SetUp() override
    {
        // The base fixture opens the editor first, so the grid exists before it is sized.
        EditorTest::SetUp();
        // Columns of 100 and rows of 40 pixels: cell (s, d) spans (100 s + 1, 40 d + 1, 98, 38).
        grid().setSize(500, 400);
    }

    BOTMX& grid() { return editor().right.botmx; }
    // Indexes the matrix's source list directly: s must lie in [0, numSources).
    Tmods& source(int s) { return *data().modMatrix.sources[(size_t)s]; }
    MOD_ROUTE& route(int s, int d) { return source(s).route(d); }

    // Horizontal centre of column s, and 10 or 30 px into the 40 px row d, which is the upper or
    // lower half of the cell. For example, at(1, 2, false) gives (150, 110).
    static juce::Point<float> at(int s, int d, bool upperHalf)
    {
        return {100.0f * (float)s + 50.0f, 40.0f * (float)d + (upperHalf ? 10.0f : 30.0f)};
    }

    // toggleOn flips the state, so only sources that are off are toggled. The refresh then lets
    // the matrix see the new states.
    void allSourcesOn()
    {
        for (int s = 0; s < BOTMX::numSources; ++s)
            if (!source(s).isOn())
                source(s).toggleOn();
        data().modMatrix.refresh();
    }

    // Reads the list of sources the matrix sums into destination d. This shows whether a route
    // change reached the matrix and not just the route's flag.
    bool listed(int s, int d) const
    {
        const auto list = harness.processor->data.modMatrix.routeList(d);
        for (int i = 0; i < list.count; ++i)
            if (list.source[i] == s)
                return true;
        return false;
    }

    // A press and, in the framework's order, its release (the release event carries the
    // button that went up).
    void press(juce::Point<float> p, Mods mods = left) { gui_events::down(grid(), p, mods); }
    // The release is reported at the press point itself, so the grid sees no movement between
    // press and release.
    void release(juce::Point<float> p, Mods mods = left) { gui_events::up(grid(), p, p, mods); }
    void dragTo(juce::Point<float> from, juce::Point<float> to, Mods mods = left)
    {
        gui_events::drag(grid(), from, to, mods);
    }
};

// Cells are indexed s * 10 + d. cells[39] is source 3, destination 9, at (100 * 3 + 1, 40 * 9 +
// 1). A press in the fifth column, over the history boxes, maps to source 3. Out-of-range points
// clamp per axis: (-1e30, 1e30) gives column 0 and row 9, so cell 9.
TEST_F(Grid, CellsBoxesAndTheCellUnderAPress)
{
    EXPECT_EQ(grid().cells[0].area, juce::Rectangle<float>(1, 1, 98, 38));
    EXPECT_EQ(grid().cells[3 * 10 + 9].area, juce::Rectangle<float>(301, 361, 98, 38));
    EXPECT_EQ(grid().boxes[2], juce::Rectangle<float>(401, 81, 98, 38));

    struct ROW
    {
        const char* name;
        juce::Point<float> at;
        int cell;
    };
    const ROW rows[] = {
        {"first cell", {50, 20}, 0},
        {"Lfo2, Freq", {150, 60}, 11},
        {"history column counts as Env", {450, 20}, 30},
        {"above and left", {-10, -10}, 0},
        {"far below and right", {5000, 5000}, 39},
        {"bottom-right corner", {499.6f, 399.6f}, 39},
        {"far outside every way", {-1.0e30f, 1.0e30f}, 9},
        {"not a number", {std::nanf(""), std::nanf("")}, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // cellAt takes a mouse event made at the row's point with no modifiers, so only the
        // position decides the cell.
        EXPECT_EQ(grid().cellAt(gui_events::make(grid(), row.at, {}, 1, row.at)), row.cell);
    }

    // A grid of no size: every press lands on the first cell, nothing is live or drawn.
    grid().setSize(0, 0);
    // With zero width and height, any press falls back to the first cell.
    EXPECT_EQ(grid().cellAtPosition({30.0f, 30.0f}), 0);
    EXPECT_TRUE(grid().liveRects.isEmpty());
    EXPECT_TRUE(grid().boxes[0].isEmpty());
    // Only has to return: it paints a grid whose boxes are empty and whose live list is empty.
    grid().createComponentSnapshot({0, 0, 1, 1});
}

TEST_F(Grid, ClickSwitchesARouteOnAtThePressAndOffAtTheRelease)
{
    allSourcesOn();
    // The move comes before the enter, so the grid knows the hovered cell when it writes its help
    // text to the editor's status line.
    gui_events::move(grid(), at(0, 0, true));
    grid().mouseEnter(gui_events::make(grid(), at(0, 0, true), {}));
    EXPECT_TRUE(editor().getStatusText().startsWith("Lclic: on-off Rclic: reset."));

    for (int s = 0; s < BOTMX::numSources; ++s)
    {
        SCOPED_TRACE(modSourceNames[s]);
        const int d = MOD_PHASE;
        auto& r = route(s, d);
        // Each route under test starts off, so the press switches it on.
        ASSERT_FALSE(r.affects.load());
        // A range the program tree has not seen: only the press's undo step records it.
        r.vmin = 0.25f;

        // The press alone switches the route on and adds it to the matrix's list.
        press(at(s, d, true));
        EXPECT_TRUE(r.affects.load()) << "on at the press";
        EXPECT_TRUE(listed(s, d)) << "and summed by the matrix at once";
        release(at(s, d, true));
        EXPECT_TRUE(r.affects.load()) << "the release leaves it on";
        // After the release, the route's cell is among the areas the refresh repaints.
        EXPECT_TRUE(grid().liveRects.contains(snapped(grid().cells[(size_t)(s * 10 + d)].area)));

        data().pgm.undo();
        EXPECT_FALSE(r.affects.load()) << "undo returns to before the click";
        // vmin was changed behind the program tree's back. It comes back as 0.25 only because the
        // press recorded the source's section as it was then.
        EXPECT_EQ(r.vmin.load(), 0.25f) << "the press recorded the source's own section";
        // Switches on again any source that the undo left off, so the next click acts on a running
        // source.
        allSourcesOn();

        gui_events::click(grid(), at(s, d, false));
        ASSERT_TRUE(r.affects.load());
        // Each curve's modAmount is set below 1 so the check at the end shows it was reset when
        // the route went off.
        for (auto& curve : data().curves)
            curve.modAmount = 0.3f;
        press(at(s, d, false));
        EXPECT_TRUE(r.affects.load());
        release(at(s, d, false));
        EXPECT_FALSE(r.affects.load()) << "a second click switches it off at the release";
        EXPECT_FALSE(listed(s, d)) << "the matrix no longer sums it";
        EXPECT_FALSE(grid().liveRects.contains(snapped(grid().cells[(size_t)(s * 10 + d)].area)));
        for (auto& curve : data().curves)
            EXPECT_EQ(curve.modAmount.load(), 1.0f);
        // Restores this route's minimum so the next source starts from the same state.
        r.vmin = -1.0f;
    }
}

// Drags move 0.01 per pixel, or 0.001 with Ctrl. Up 50 px from vmax 0.2 gives 0.7, or 0.25 with
// Ctrl. Down 30 px from vmin 0 gives -0.3. The results clamp to [-1, 1]. A right press sets the
// pressed half to 0.
TEST_F(Grid, DragsAndRightClicksSetTheHalfPressed)
{
    struct ROW
    {
        const char* name;
        bool upperHalf;
        Mods mods;
        float dragY; // from the press
        float vmin, vmax;
        float expectMin, expectMax;
    };
    const ROW rows[] = {
        {"up 50 raises vmax by 0.5", true, left, -50, -1.0f, 0.2f, -1.0f, 0.7f},
        {"clamped at 1", true, left, -50, -1.0f, 0.8f, -1.0f, 1.0f},
        {"down 30 lowers vmin", false, left, 30, 0.0f, 1.0f, -0.3f, 1.0f},
        {"Ctrl slows tenfold", true, ctrlLeft, -50, -1.0f, 0.2f, -1.0f, 0.25f},
        {"far above the window", true, left, -1.0e6f, -1.0f, 0.2f, -1.0f, 1.0f},
        {"right press, lower half", false, right, 0, -0.7f, 0.6f, 0.0f, 0.6f},
        {"right press, upper half", true, right, 0, -0.7f, 0.6f, -0.7f, 0.0f},
    };
    const int s = 1, d = MOD_HI;
    auto& r = route(s, d);
    // The route is switched on once here. Each row then checks that no drag or right press
    // switched it.
    r.affects = true;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        r.vmin = row.vmin;
        r.vmax = row.vmax;
        const auto p = at(s, d, row.upperHalf);
        const auto to = p.translated(0.0f, row.dragY);
        press(p, row.mods);
        // Right-press rows have no drag; a zero-distance drag event is not sent.
        if (row.dragY != 0.0f)
            dragTo(p, to, row.mods);
        release(to, row.mods);
        EXPECT_NEAR(r.vmin.load(), row.expectMin, 1e-5f);
        EXPECT_NEAR(r.vmax.load(), row.expectMax, 1e-5f);
        EXPECT_TRUE(r.affects.load()) << "a drag never switches the route";
    }
}

// A middle drag scales or shifts the range it had at the press, not the last one. Each step is
// measured from the press point, so a drag back to it restores the range.
TEST_F(Grid, MiddleDragScalesAndShiftsAndKeepsItsRunningRange)
{
    const int s = 2, d = MOD_SHAPER;
    auto& r = route(s, d);
    r.affects = true;
    r.vmin = -0.2f;
    r.vmax = 0.2f;
    auto& tracker = data().mouseTracker;
    const auto p = at(s, d, true);
    press(p, middle);

    // The grid reads the axis and horizontal offset from the shared mouse tracker. Each step
    // therefore sets the tracker before it sends the drag.
    auto step = [&](float dy, bool vertical, int dx)
    {
        const auto to = p.translated(0.0f, dy);
        tracker.vertical = vertical;
        tracker.horizontal = !vertical;
        tracker.dx = dx;
        dragTo(p, to, middle);
    };
    // 10 px down halves the span: ±0.2 becomes ±0.1.
    step(10.0f, true, 0);
    EXPECT_NEAR(r.vmax.load(), 0.1f, 1e-5f) << "down narrows the range";
    EXPECT_NEAR(r.vmin.load(), -0.1f, 1e-5f);
    step(-190.0f, true, 0);
    EXPECT_EQ(r.vmax.load(), 1.0f) << "up widens it, clamped in the route";
    EXPECT_EQ(r.vmin.load(), -1.0f);
    step(0.0f, true, 0);
    EXPECT_NEAR(r.vmax.load(), 0.2f, 1e-5f) << "dragging back restores the range";
    EXPECT_NEAR(r.vmin.load(), -0.2f, 1e-5f);
    // A horizontal offset of 10 shifts both ends by 0.1: [-0.2, 0.2] becomes [-0.1, 0.3].
    step(0.0f, false, 10);
    EXPECT_NEAR(r.vmax.load(), 0.3f, 1e-5f) << "right shifts the range up";
    EXPECT_NEAR(r.vmin.load(), -0.1f, 1e-5f);
    release(p, middle);
    EXPECT_TRUE(r.affects.load());
}

TEST_F(Grid, CtrlDoubleClickClearsEveryRouteAsSwitchingOffDoes)
{
    allSourcesOn();
    // The pressed route off or on before the clicks: the first click switches it either way.
    const auto p = at(0, MOD_VOL, true);
    // The pressed route's state before the clicks varies, since the first click of the double
    // click switches it either on or off.
    for (const bool pressedOn : {true, false})
    {
        SCOPED_TRACE(pressedOn ? "pressed route on" : "pressed route off");
        for (int s = 0; s < BOTMX::numSources; ++s)
            for (int d = 0; d < MOD_DEST_COUNT; ++d)
                route(s, d) = MOD_ROUTE(true, 0.3f, 0.4f);
        route(0, MOD_VOL).affects = pressedOn;
        data().modMatrix.refresh();
        // Fills the live areas so the test can see that the clear empties them.
        grid().collectActiveCells();
        // Filled histories and modAmounts below 1 let the checks see that the clear zeroes each
        // destination's history and resets every curve.
        for (auto& h : data().modHistory)
            h.pushConstant(0.5f, 2048);
        for (auto& curve : data().curves)
            curve.modAmount = 0.3f;

        // The clear sets every route of every source to off, with the full range -1 to 1.
        gui_events::doubleClick(grid(), p, ctrlLeft);
        for (int s = 0; s < BOTMX::numSources; ++s)
            for (int d = 0; d < MOD_DEST_COUNT; ++d)
            {
                const auto& r = route(s, d);
                EXPECT_FALSE(r.affects.load()) << s << " " << d;
                EXPECT_EQ(r.vmin.load(), -1.0f);
                EXPECT_EQ(r.vmax.load(), 1.0f);
            }
        for (int d = 0; d < MOD_DEST_COUNT; ++d)
        {
            EXPECT_EQ(data().modMatrix.routeList(d).count, 0) << "the matrix sums nothing";
            for (const auto& v : data().modHistory[d].ring)
                EXPECT_EQ(v.load(), 0.0f);
        }
        for (auto& curve : data().curves)
            EXPECT_EQ(curve.modAmount.load(), 1.0f);
        EXPECT_TRUE(grid().liveRects.isEmpty());
    }

    // Without Ctrl a double click is two clicks.
    route(0, MOD_VOL) = MOD_ROUTE(true, 0.3f, 0.4f);
    // Without Ctrl the two clicks switch the route off and on again, and its range is kept.
    gui_events::doubleClick(grid(), p);
    EXPECT_EQ(route(0, MOD_VOL).vmin.load(), 0.3f);
}

// The clear is one gesture: one undo step brings back every route as it was before the first
// click, and leaves the step of the gesture before it (a drag of another source's route) alone.
// No host parameter is involved, so the host hears no gesture.
TEST_F(Grid, CtrlDoubleClickIsOneUndoStep)
{
    // Counts the gesture begins the processor reports to its listeners, as a host would hear them.
    struct HOST_GESTURES : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override
        {
            ++begins;
        }
        int begins = 0;
    };
    // The two presses 2 px apart, across the border of two cells: each click switches its own.
    const juce::Point<float> first{50.0f, 39.0f}, second{50.0f, 41.0f};
    auto& firstRoute = route(0, MOD_VOL);
    auto& secondRoute = route(0, MOD_FREQ);
    auto& dragged = route(1, MOD_HI);
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on ? "pressed routes on" : "pressed routes off");
        firstRoute = MOD_ROUTE(on, 0.1f, 0.9f);
        secondRoute = MOD_ROUTE(on, 0.2f, 0.5f);
        dragged = MOD_ROUTE(true, 0.0f, 0.4f);
        // Stores a full step as the state that the last undo of each pass returns to.
        data().pgm.storeUndoStep(KIND_FULL);
        // Up 20 px raises vmax by 0.2.
        const auto d = at(1, MOD_HI, true);
        press(d);
        dragTo(d, d.translated(0.0f, -20.0f));
        release(d.translated(0.0f, -20.0f));

        HOST_GESTURES host;
        harness.processor->addListener(&host);
        // The framework's order for a double click: a press and release with click count 1, then a
        // press, a release and a double click with count 2.
        gui_events::down(grid(), first, ctrlLeft, 1);
        gui_events::up(grid(), first, first, ctrlLeft.withoutMouseButtons());
        gui_events::down(grid(), second, ctrlLeft, 2);
        gui_events::deliver(grid(), &juce::MouseListener::mouseUp,
                            gui_events::make(grid(), second, ctrlLeft, 2, second));
        gui_events::deliver(grid(), &juce::MouseListener::mouseDoubleClick,
                            gui_events::make(grid(), second, ctrlLeft, 2, second));
        harness.processor->removeListener(&host);
        // The clear reached another source's route, not just the two clicked ones.
        ASSERT_FALSE(dragged.affects.load());
        EXPECT_EQ(host.begins, 0);

        // One undo takes back both clicks and the clear. A second undo is needed to take back the
        // earlier drag.
        data().pgm.undo();
        EXPECT_EQ(firstRoute.affects.load(), on);
        EXPECT_EQ(secondRoute.affects.load(), on);
        EXPECT_EQ(firstRoute.vmin.load(), 0.1f);
        EXPECT_EQ(secondRoute.vmax.load(), 0.5f);
        EXPECT_TRUE(dragged.affects.load());
        EXPECT_NEAR(dragged.vmax.load(), 0.6f, 1e-5f) << "the drag before is a step of its own";
        data().pgm.undo();
        EXPECT_NEAR(dragged.vmax.load(), 0.4f, 1e-5f);
        EXPECT_EQ(firstRoute.affects.load(), on);
        EXPECT_EQ(secondRoute.affects.load(), on);
    }
}

// A wheel step of 1 moves the half under the pointer by 0.2, or 0.02 with Ctrl. So vmax goes from
// 0.5 to 0.7 or 0.52, and vmin from 0 to -0.2. Results clamp to [-1, 1]. NaN and infinite steps
// leave the range as it was.
TEST_F(Grid, WheelStepsTheHalfUnderThePointer)
{
    struct ROW
    {
        const char* name;
        bool upperHalf;
        float deltaY;
        Mods mods;
        float expectMin, expectMax;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const ROW rows[] = {
        {"up over the upper half", true, 1.0f, {}, 0.0f, 0.7f},
        {"down over the lower half", false, -1.0f, {}, -0.2f, 0.5f},
        {"Ctrl slows tenfold", true, 1.0f, Mods::ctrlModifier, 0.0f, 0.52f},
        {"huge step up, clamped", true, 50.0f, {}, 0.0f, 1.0f},
        {"huge step down, clamped", false, -50.0f, {}, -1.0f, 0.5f},
        {"not a number", true, std::nanf(""), {}, 0.0f, 0.5f},
        {"infinite", false, -inf, {}, 0.0f, 0.5f},
    };
    const int s = 3, d = MOD_DRIVE;
    auto& r = route(s, d);
    // Taken before the rows, so the check after them shows that no wheel step stored an undo step.
    const auto undoSteps = data().pgm.undoManager.getUndoDescriptions().size();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        r.vmin = 0.0f;
        r.vmax = 0.5f;
        gui_events::wheel(grid(), at(s, d, row.upperHalf), row.deltaY, row.mods);
        EXPECT_NEAR(r.vmin.load(), row.expectMin, 1e-5f);
        EXPECT_NEAR(r.vmax.load(), row.expectMax, 1e-5f);
    }
    EXPECT_EQ(data().pgm.undoManager.getUndoDescriptions().size(), undoSteps);
}

TEST_F(Grid, ASourceSwitchedOffIsVeiledAndNotLive)
{
    const int s = 1, d = MOD_MID;
    route(s, d).affects = true;
    const auto& cell = grid().cells[(size_t)(s * 10 + d)];
    // Inside the cell's frame, left of the bars: the grid's own background, veiled or not.
    const juce::Point<int> probe{(int)cell.area.getX() + 2, (int)cell.area.getCentreY()};
    auto brightness = [&]
    {
        const auto image = grid().createComponentSnapshot(grid().getLocalBounds(), true, 1.0f);
        return image.getPixelAt(probe.x, probe.y).getBrightness();
    };

    struct ROW
    {
        bool on;
    };
    // Index 0 holds the brightness with the source off, index 1 with it on.
    float shown[2] = {};
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on ? "on" : "off");
        if (source(s).isOn() != on)
            source(s).toggleOn();
        // Rebuilds the live areas after the toggle, since the toggle alone does not.
        grid().collectActiveCells();
        EXPECT_EQ(grid().liveRects.contains(snapped(cell.area)), on);
        EXPECT_EQ(grid().liveRects.contains(snapped(grid().boxes[(size_t)d])), on)
            << "the destination's history box is live with its first routed source";
        shown[on ? 1 : 0] = brightness();
    }
    EXPECT_LT(shown[0], shown[1]) << "the column of a source that is off is veiled";
}

TEST_F(Grid, ASourceSwitchedOnFromAnyPanelOrTheHostIsLiveFromTheNextRefresh)
{
    // As a host automates: from a thread of its own.
    auto hostSets = [](juce::RangedAudioParameter* parameter)
    { std::thread([parameter] { parameter->setValueNotifyingHost(1.0f); }).join(); };
    auto& p = *harness.processor;
    auto& selector = editor().cvContainer.selector;
    struct ROW
    {
        const char* source;
        int s;
        std::function<void()> switchOn;
    };
    const ROW rows[] = {
        {"the source strip's switch", 0, [this] { editor().right.rates.toggleSource(0); }},
        {"the Lfo 1 tab's lamp", 0,
         [&selector]
         { gui_events::click(selector, selector.lampArea[curve_role::lfo1].getCentre()); }},
        {"host automation of Lfo 1", 0, [&] { hostSets(p.cvLfo1OnParam); }},
        {"host automation of the recorder", 2, [&] { hostSets(p.recorderOnParam); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.source);
        route(row.s, MOD_VOL).affects = true;
        if (source(row.s).isOn())
            source(row.s).toggleOn();
        // The route is on but its source is off, so after the refresh and the rebuild the cell
        // must not be live.
        data().modMatrix.refresh();
        editor().frameCount = 10;
        editor().refreshFromEngine();
        grid().collectActiveCells();
        const auto cell = snapped(grid().cells[(size_t)(row.s * 10 + MOD_VOL)].area);
        ASSERT_FALSE(grid().liveRects.contains(cell));

        row.switchOn();
        ASSERT_TRUE(source(row.s).isOn());
        // The first refresh after the switch takes in the source's new state. Only the refresh
        // after it is logged, and there the cell must be repainted.
        editor().refreshFromEngine();
        SCOPED_REPAINT_LOG repaints(grid());
        editor().refreshFromEngine();
        EXPECT_TRUE(repaints.log.contains(cell, grid().getLocalBounds()))
            << "its routed cell shows the live value";
        // Switches the route off again, so later rows start from routes that are off.
        route(row.s, MOD_VOL).affects = false;
    }
}
