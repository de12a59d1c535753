// The scope overlay: zoom and scroll, the gestures and what they reach (the zoom bar, compact
// view, the status line), the note sync of Hz mode, the note functions and the options menu.

#include "basics/roles.h"
#include "editor/note_names.h"
#include "editor/scope_zoom.h"
#include "kit/zub_combobox.h"
#include "support/editor_fixture.h"
#include "support/menu_driver.h"
#include "tools/host/message_loop.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
struct Range
{
    // Start and end of a zoom window as fractions of the scope loop, from 0 to 1.
    float start, end;
};

ZOOM_WINDOW windowOf(Range r)
{
    // Builds a window in the form zoomAndPan keeps it: offset equal to start and size equal to end
    // minus start, with the remaining fields left as constructed, including the 0.0025 minimum
    // size checked below.
    ZOOM_WINDOW zoom;
    zoom.start = zoom.offset = r.start;
    zoom.end = r.end;
    zoom.size = r.end - r.start;
    return zoom;
}

using ScopeOverlayTest = EditorTest;
} // namespace

TEST(ScopeZoom, WheelAndDragZoomAndScrollWithinTheLoop)
{
    constexpr int width = 400;
    juce::Component target;
    target.setSize(width, 100);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Range before;
        // wheel is the wheel step, 0 for a drag. mouseX is the current x and pressX the x where
        // the drag was pressed, both in pixels of the 400-wide target.
        float wheel, mouseX, pressX;
        bool horizontal;
        // The normalised last mouse motion as the tracker holds it; depending on the tracker's
        // direction, dxNorm pans and dyNorm zooms.
        float dxNorm, dyNorm;
        Range after;
    };
    // A wheel step of +0.5 halves the width and -0.5 makes it 1.5 times wider, keeping the loop
    // point under the mouse in place: at x 200 of 400 on 0..1 that point is 0.5, so 0.25 to 0.75.
    // A zoom below the 0.0025 minimum (0.003 halved to 0.0015) is refused, not clamped. Pans move
    // by dxNorm times the width, so -1 moves 0.5..0.75 on by 0.25, and they stop at the loop ends
    // with the width kept.
    const Case cases[] = {
        {"wheel up at the left edge keeps that edge", {0, 1}, 0.5f, 0, 0, true, 0, 0, {0, 0.5f}},
        {"wheel up keeps the point under the mouse",
         {0, 1},
         0.5f,
         200,
         0,
         true,
         0,
         0,
         {0.25f, 0.75f}},
        {"zooming in stops at the smallest size",
         {0.5f, 0.503f},
         0.5f,
         200,
         0,
         true,
         0,
         0,
         {0.5f, 0.503f}},
        {"wheel down zooms out to the whole loop", {0.25f, 0.75f}, -1, 200, 0, true, 0, 0, {0, 1}},
        {"a wheel step beyond -1 stops at the whole loop",
         {0.4f, 0.6f},
         -5,
         200,
         0,
         true,
         0,
         0,
         {0, 1}},
        {"a wheel step beyond +1 changes nothing",
         {0.4f, 0.6f},
         5,
         200,
         0,
         true,
         0,
         0,
         {0.4f, 0.6f}},
        {"zooming out at the right edge keeps the width",
         {0.9f, 1},
         -0.5f,
         200,
         0,
         true,
         0,
         0,
         {0.85f, 1}},
        // A wheel step only zooms, whatever the last sideways motion of the mouse was.
        {"a wheel step after a move leftward keeps the left edge",
         {0, 1},
         0.5f,
         0,
         0,
         true,
         -0.39f,
         0,
         {0, 0.5f}},
        {"a wheel step after a move rightward keeps the point under the mouse",
         {0.25f, 0.75f},
         0.5f,
         200,
         0,
         true,
         0.1f,
         0,
         {0.375f, 0.625f}},
        {"a wheel that is not a number changes nothing",
         {0.4f, 0.6f},
         nan,
         200,
         0,
         true,
         0,
         0,
         {0.4f, 0.6f}},
        {"a vertical drag zooms around the press",
         {0, 1},
         0,
         300,
         100,
         false,
         0,
         0.1f,
         {0.125f, 0.625f}},
        {"a drag pressed far outside zooms around the edge",
         {0, 1},
         0,
         300,
         4000,
         false,
         0,
         0.1f,
         {0.5f, 1}},
        {"a drag to the right shows earlier positions",
         {0.25f, 0.75f},
         0,
         0,
         0,
         true,
         0.1f,
         0,
         {0.2f, 0.7f}},
        {"a drag across the editor scrolls one visible width",
         {0.5f, 0.75f},
         0,
         0,
         0,
         true,
         -1,
         0,
         {0.75f, 1}},
        {"a pan against the left edge keeps the width",
         {0.1f, 0.6f},
         0,
         0,
         0,
         true,
         0.5f,
         0,
         {0, 0.5f}},
        {"a pan against the right edge keeps the width",
         {0.4f, 0.9f},
         0,
         0,
         0,
         true,
         -0.5f,
         0,
         {0.5f, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto zoom = windowOf(c.before);
        MOUSE_TRACKER tracker;
        tracker.horizontal = c.horizontal;
        tracker.vertical = !c.horizontal;
        tracker.dxNorm = c.dxNorm;
        tracker.dyNorm = c.dyNorm;
        // Only the drag rows pass true as the last argument. NaN compares unequal to zero, so the
        // NaN row goes with the wheel rows.
        const auto e =
            gui_events::make(target, {c.mouseX, 50.0f}, {}, 1, {c.pressX, 50.0f}, c.wheel == 0.0f);
        // In the vertical drag rows, dyNorm 0.1 halves the width around the press: x 100 of 400 is
        // 0.25, giving 0.125 to 0.625, with 0.25 still a quarter of the way in. A press at x 4000
        // counts as the right edge and gives 0.5 to 1.
        zoomAndPan(zoom, tracker, e, width, c.wheel);
        EXPECT_NEAR(zoom.start, c.after.start, 1e-6);
        EXPECT_NEAR(zoom.end, c.after.end, 1e-6);
        EXPECT_NEAR(zoom.size, zoom.end - zoom.start, 1e-6);
        // Every result keeps offset equal to start and size equal to end minus start.
        EXPECT_EQ(zoom.offset, zoom.start);
        EXPECT_FLOAT_EQ(zoom.minSize, 0.0025f);
    }
}

TEST(NoteNames, NumbersFrequenciesAndNames)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> names[] = {
        {57.0, "A_4"},     {60.0, "C_5"},      {0.0, "C_0"},    {57.2, "A_4 20"},
        {56.9, "A_4 -10"}, {-61.0, "B_-5"},    {-72.0, "nan"},  {nan, "nan"},
        {infinity, "nan"}, {-infinity, "nan"}, {1.0e12, "nan"}, {-1.0e12, "nan"},
    };
    // This numbering puts C_0 at 0, so 57 is A_4. A fraction adds cents after a space: 57.2 is A_4
    // plus 20 and 56.9 is A_4 minus 10. Out-of-range values such as -72 or 1e12, and non-finite
    // ones, give "nan".
    for (const auto& [note, name] : names)
        EXPECT_EQ(noteNameText(note), name) << note;
    EXPECT_EQ(noteNameTextTwoOctavesDown(69.0), juce::String("A_3"));

    // The two functions differ by 12: 440 Hz is note 57 here and MIDI note 69, just as 880 Hz is
    // MIDI note 81.
    EXPECT_DOUBLE_EQ(noteFromFrequency(440.0), 57.0);
    EXPECT_DOUBLE_EQ(midiNoteFromFrequency(880.0), 81.0);
    EXPECT_NEAR(noteToFrequency(81.0, 440.0), 880.0, 1e-9);
    EXPECT_NEAR(noteTransposeFrequency(-12.0, 440.0), 220.0, 1e-9);
    // No frequency at all has no name.
    EXPECT_EQ(noteNameText(midiNoteFromFrequency(0.0)), "nan");
    EXPECT_EQ(noteNameText(midiNoteFromFrequency(nan)), "nan");
}

TEST_F(ScopeOverlayTest, HzModeTunesTheScopeLoopToTheNote)
{
    auto& d = data();
    // The scope's Hz clock, the one that Hz mode retunes.
    auto& clock = d.clocks.clocks[clock_role::scopeHz];
    auto& overlay = editor().scopeOverlay;
    d.fftSettings.noteFreq = 440.0f;

    // Off Hz mode the clock keeps its own tempo.
    const double tempo = clock.bpm;
    overlay.syncToNote();
    EXPECT_EQ(clock.bpm.load(), tempo);

    d.scopeSettings.hzMode = true;
    overlay.syncToNote();
    // One beat spans two periods of the note. At 440 Hz that is 2 × sampleRate / 440 samples, and
    // 60 × 440 / 2 = 13200 beats per minute.
    EXPECT_DOUBLE_EQ(clock.bpm.load(), 13200.0);
    // The same text that noteNameTextTwoOctavesDown gives for 69, the MIDI note of 440 Hz.
    EXPECT_EQ(d.fftSettings.noteText, "A_3");
    EXPECT_DOUBLE_EQ(clock.cycleBeats.load(), 1.0);
    EXPECT_NEAR(clock.cycleSamples.load(), 2.0 * clock.sampleRate / 440.0, 1e-9);

    // No peak found (0 Hz) or no number: the loop stays as it was.
    for (const float frequency : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(frequency);
        d.fftSettings.noteFreq = frequency;
        overlay.syncToNote();
        EXPECT_DOUBLE_EQ(clock.bpm.load(), 13200.0);
        EXPECT_EQ(d.fftSettings.noteText, "A_3");
    }
    // Every overlay paint syncs.
    d.fftSettings.noteFreq = 220.0f;
    // A snapshot paints the overlay, and painting runs the sync: 220 Hz halves the tempo to 6600
    // and gives the name A_2.
    overlay.createComponentSnapshot(overlay.getLocalBounds());
    EXPECT_DOUBLE_EQ(clock.bpm.load(), 6600.0);
    EXPECT_EQ(d.fftSettings.noteText, "A_2");
}

TEST_F(ScopeOverlayTest, GesturesZoomResetAndReachTheZoomBarAndTheWindow)
{
    auto& d = data();
    auto& overlay = editor().scopeOverlay;
    // The curve area's zoom bar: set to a mark before each gesture, so a gesture that follows
    // into it shows as a changed range.
    auto& bar = editor().cvContainer.zoom;
    // The bar range set before each gesture; any change from it means the gesture reached the bar.
    std::pair<double, double> mark;
    const auto markBar = [&bar, &mark]
    {
        bar.setRange(0.125, 0.375);
        mark = {bar.start, bar.end};
    };
    const auto barFollowed = [&bar, &mark] { return std::make_pair(bar.start, bar.end) != mark; };
    markBar();
    const juce::Point<float> centre((float)overlay.getWidth() * 0.5f, 30.0f);
    auto& zoom = d.scopeZoom;

    // The wheel follows LFO 1 into the zoom bar.
    d.currentCurveIndex = curve_role::lfo1;
    takeFlag(d.scopeFullRepaint);
    // A +0.5 wheel step at the centre halves the whole loop to 0.25..0.75 and marks a full
    // repaint. With LFO 1 shown, the bar moves there as well.
    gui_events::wheel(overlay, centre, 0.5f);
    EXPECT_NEAR(zoom.start, 0.25f, 1e-6);
    EXPECT_TRUE(takeFlag(d.scopeFullRepaint));
    ASSERT_TRUE(barFollowed());
    EXPECT_NEAR(bar.end, 0.75, 1e-6);
    // For start 0.25 and width 0.5 the status reads scroll 25.0 and zoom 200.0.
    EXPECT_TRUE(overlay.zoomText.startsWith("scroll: 25.0 zoom: 200.0")) << overlay.zoomText;

    // The drag follows LFO 2 only while its sync is the scope's.
    d.currentCurveIndex = curve_role::lfo2;
    auto& tracker = d.mouseTracker;
    auto& lfo2 = d.lfos.lfo[1];
    for (const bool sameSync : {false, true})
    {
        SCOPED_TRACE(sameSync);
        // Off by one from the scope's sync choice in the first pass, so only the second pass
        // matches.
        lfo2.syncIndex = d.scopeSettings.syncChoice + (sameSync ? 0 : 1);
        markBar();
        const float startBefore = zoom.start;
        tracker.horizontal = true;
        tracker.vertical = false;
        tracker.dxNorm = 0.05f;
        // The drag pans by the dxNorm set by hand on the shared tracker; a positive value moves
        // the view to earlier positions.
        gui_events::drag(overlay, centre, centre.translated(10.0f, 0.0f));
        EXPECT_LT(zoom.start, startBefore) << "the scope moves either way";
        EXPECT_EQ(barFollowed(), sameSync);
    }
    // Ends the drag gesture before the right-click passes.
    gui_events::up(overlay, centre, centre);

    // A right click shows the whole loop again; the zoom bar follows only with LFO 1 shown.
    for (const int shown : {(int)curve_role::shaper, (int)curve_role::lfo1})
    {
        d.currentCurveIndex = shown;
        zoom = windowOf({0.2f, 0.3f});
        markBar();
        gui_events::down(overlay, centre, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ(zoom.start, 0.0f);
        EXPECT_EQ(zoom.end, 1.0f);
        EXPECT_EQ(zoom.size, 1.0f);
        EXPECT_TRUE(takeFlag(d.scopeFullRepaint));
        EXPECT_EQ(barFollowed(), shown == curve_role::lfo1);
        gui_events::up(overlay, centre, centre, juce::ModifierKeys::rightButtonModifier);
    }
    EXPECT_EQ(bar.start, 0.0);
    EXPECT_EQ(bar.end, 1.0);

    // Entering shows the help; a double click toggles compact view.
    overlay.mouseEnter(gui_events::make(overlay, centre, {}));
    // Entering puts the overlay's help into the editor's status line.
    EXPECT_EQ(editor().getStatusText(), SCOPE_OVERLAY::helpText);
    const bool compact = d.minimalMode;
    // The check compares against the earlier value, so the starting mode does not matter.
    gui_events::doubleClick(overlay, centre);
    EXPECT_NE(d.minimalMode, compact);
}

TEST_F(ScopeOverlayTest, TheWheelZoomsWhereTheMouseArrived)
{
    // The editor's mouse feed sees the move from the middle to an edge as one sideways step;
    // the wheel there zooms into that edge.
    auto& d = data();
    auto& overlay = editor().scopeOverlay;
    const float w = (float)overlay.getWidth();
    struct Row
    {
        const char* name;
        float edgeX;
        Range after;
        const char* text;
    };
    const Row rows[] = {
        {"left edge", 0.0f, {0, 0.5f}, "scroll: 0.0 zoom: 200.0"},
        {"right edge", w, {0.5f, 1}, "scroll: 50.0 zoom: 200.0"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        resetZoom(d.scopeZoom);
        // Two moves, so the editor's feed records one sideways step from the middle to the edge
        // before the wheel.
        gui_events::move(overlay, {0.5f * w, 30.0f});
        gui_events::move(overlay, {row.edgeX, 30.0f});
        ASSERT_TRUE(d.mouseTracker.horizontal);
        ASSERT_NE(d.mouseTracker.dxNorm, 0.0f);
        // At the left edge 0 stays in place, giving 0..0.5. At the right edge 1 stays, giving
        // 0.5..1, which reads as scroll 50.0.
        gui_events::wheel(overlay, {row.edgeX, 30.0f}, 0.5f);
        EXPECT_NEAR(d.scopeZoom.start, row.after.start, 1e-6);
        EXPECT_NEAR(d.scopeZoom.end, row.after.end, 1e-6);
        EXPECT_EQ(overlay.zoomText, row.text);
    }

    // A drag still scrolls by its sideways motion (each step by the motion the editor's feed
    // saw before it).
    resetZoom(d.scopeZoom);
    // This wheel step halves the window to 0.25..0.75, leaving room to scroll either way.
    gui_events::wheel(overlay, {0.5f * w, 30.0f}, 0.5f);
    const juce::Point<float> press(0.5f * w, 30.0f);
    gui_events::down(overlay, press);
    // Two leftward steps. Panning never resizes, so the width stays 0.5.
    for (const float dx : {-20.0f, -40.0f})
        gui_events::drag(overlay, press, press.translated(dx, 0.0f));
    EXPECT_GT(d.scopeZoom.start, 0.25f) << "a drag to the left shows later positions";
    EXPECT_NEAR(d.scopeZoom.end - d.scopeZoom.start, 0.5f, 1e-6);
    // Releases the press at the last drag point.
    gui_events::up(overlay, press, press.translated(-40.0f, 0.0f));
}

TEST_F(ScopeOverlayTest, TheReadoutNamesTheLevelUnderTheMouse)
{
    auto& overlay = editor().scopeOverlay;
    // At 200 pixels high the middle row, y 100, is the zero level and the top row is full scale.
    overlay.setBounds(0, 0, 400, 200);
    data().scopeSettings.scale = 1.0f;
    // At scale 1 the top row reads 0.00. A quarter of the way down is half the level and reads
    // -6.02, and the middle reads -inf.
    gui_events::move(overlay, {100.0f, 0.0f});
    EXPECT_EQ(overlay.readoutText, "0.00");
    // The box is 35 by 15. At x 100 it spans 68 to 103, and near the left edge, at x 10, it stays
    // at 0.
    EXPECT_EQ(overlay.readoutBox, juce::Rectangle<int>(68, 0, 35, 15));
    gui_events::move(overlay, {100.0f, 50.0f});
    EXPECT_EQ(overlay.readoutText, "-6.02");
    gui_events::move(overlay, {10.0f, 100.0f});
    EXPECT_EQ(overlay.readoutText, "-inf");
    EXPECT_EQ(overlay.readoutBox, juce::Rectangle<int>(0, 85, 35, 15));
    // At scale 2 the top row stands for half of full scale, so it reads -6.02.
    data().scopeSettings.scale = 2.0f;
    gui_events::move(overlay, {10.0f, 0.0f});
    EXPECT_EQ(overlay.readoutText, "-6.02");
}

TEST_F(ScopeOverlayTest, OptionsMenuEditsTheScopeSettingsAsUndoSteps)
{
    auto& d = data();
    auto kit = editor().scopeOverlay.buildOptionsMenu();
    const char* helps[] = {"Close options menu.",
                           "Sync values - display loop duration",
                           "If showing Left, Right, Mono, or Side channel(s)",
                           "Show transport",
                           "Scale wavforms.",
                           "Show main signal.",
                           "Show sidechain signal.",
                           "Show summing of main+sc."};
    // Eight items, one for each help text.
    ASSERT_EQ(kit.numItems(), (int)std::size(helps));
    for (int i = 0; i < kit.numItems(); ++i)
    {
        EXPECT_EQ(kit.item(i).help, helps[i]);
        // Every item but Close records an undo step when a gesture starts.
        EXPECT_EQ(kit.item(i).onMouseDown != nullptr, i > 0) << i;
    }

    // " Sync: " offers "1/16" and longer and sets the host clock's loop.
    auto* sync = dynamic_cast<zub_combobox*>(&kit.item(1));
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->firstIndex, 6);
    takeFlag(d.scopeFullRepaint);
    // applyChoice takes a list index, and the stored choice is one less: 15 gives 14. "bar" sets
    // the host loop to 4 beats.
    sync->applyChoice(15); // "bar"
    const auto& host = d.clocks.clocks[clock_role::host];
    EXPECT_EQ(d.scopeSettings.syncChoice.load(), 14);
    EXPECT_DOUBLE_EQ(host.cycleBeats.load(), 4.0);
    EXPECT_DOUBLE_EQ(host.cycleSamples.load(), 4.0 * host.samplesPerBeat);
    EXPECT_TRUE(takeFlag(d.scopeFullRepaint)) << "the scope is redrawn for the new loop";

    // A gesture on " Chan: " is one undo step.
    auto* chan = dynamic_cast<zub_combobox*>(&kit.item(2));
    ASSERT_NE(chan, nullptr);
    const int before = d.scopeSettings.chanChoice;
    // The press starts the undo step before the change, as a real press would. applyChoice(6) then
    // stores 5, and undo restores the earlier choice.
    chan->onMouseDown();
    chan->applyChoice(6); // "MS"
    EXPECT_EQ(d.scopeSettings.chanChoice, 5);
    d.pgm.undo();
    EXPECT_EQ(d.scopeSettings.chanChoice, before);
}

TEST(ScopeOverlayDisplay, TheMenuBoxOpensTheOptionsMenu)
{
    EditorHarness h;
    auto& editor = h.open();
    h.listener.reset();
    editor.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor.setVisible(true);
    // Gives the window and its peer time to come up.
    message_loop::runFor(100);
    ASSERT_NE(editor.getPeer(), nullptr);

    // A menu stays open only while a window of the process has the focus, as it has when the
    // user works in it.
    editor.grabKeyboardFocus();
    message_loop::runFor(20);

    auto& overlay = editor.scopeOverlay;
    bool shown = false, looked = false;
    // A timer looks at the shown menu and closes it.
    juce::Timer::callAfterDelay(150,
                                [&]
                                {
                                    // Read when the timer fires, after the click has been handled;
                                    // closeAllMenus then shuts the menu.
                                    shown = kitMenuOpen && !closeAllMenus();
                                    looked = true;
                                });
    // Clicks through the window's peer, so the click reaches the menu box as a real one would.
    gui_events::peerClick(overlay, overlay.menuBox.getCentre());

    // Runs the message loop until the timer has fired, then until every menu has closed.
    EXPECT_TRUE(menu_driver::runUntil([&looked] { return looked; }));
    EXPECT_TRUE(menu_driver::waitForMenusToClose());
    EXPECT_TRUE(shown);
    EXPECT_FALSE(kitMenuOpen);
    // The box's pressed state must not stay set once the menu has closed.
    EXPECT_FALSE(overlay.pressed);
    h.close();
}
