// What reaches the editor from outside: mouse motion from any child, the pots' host-parameter
// callbacks, and the display-refresh callback with its 8 ms gate and frame divider.

#include "kit/zub_item_base.h"
#include "kit/kit_menu_state.h"
#include "support/editor_fixture.h"

#include <cmath>
#include <limits>

namespace
{
using namespace gui_events;

// Counts what a host would see of one parameter.
struct HostView : juce::AudioProcessorListener
{
    // Counts only changes to the watched index and keeps the last value, so other parameters moved
    // by the same callback do not disturb a row's counts.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        if (index == watched)
        {
            ++changes;
            lastValue = value;
        }
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    // Gesture begins and ends are counted only for the watched index; with the change count, one
    // gesture reaching the host shows as one begin, one change and one end.
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        begins += index == watched ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ends += index == watched ? 1 : 0;
    }

    // -1 watches nothing until a row sets the parameter's index.
    int watched = -1;
    int changes = 0, begins = 0, ends = 0;
    float lastValue = -1.0f;
};
} // namespace

TEST(MouseTracker, StepsDirectionAndPress)
{
    MOUSE_TRACKER t;
    // Each step to a position, and which axis then dominates the last 16 steps.
    struct Row
    {
        const char* name;
        float x, y;
        int dx, dy;
        bool vertical;
    } rows[] = {
        {"10 across, 20 down", 10.7f, 20.2f, 10, 20, true},
        {"10 more across: 20 against 20, a tie counts as horizontal", 20.0f, 20.0f, 10, 0, false},
        {"one down: 20 against 21", 20.0f, 21.0f, 0, 1, true},
        {"two back across: 22 against 21", 18.0f, 21.0f, -2, 0, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Positions are truncated to ints, so 10.7 counts as 10. Direction compares summed steps:
        // after row two, 10+10 across against 20+0 down is a tie, and a tie gives horizontal.
        EXPECT_EQ(t.track(row.x, row.y, 800, 600), row.vertical);
        EXPECT_EQ(t.x, (int)row.x);
        EXPECT_EQ(t.prevY, (int)row.y);
        EXPECT_EQ(t.dx, row.dx);
        EXPECT_EQ(t.dy, row.dy);
        // Normalised by the width passed in: 10 / 800 = 0.0125.
        EXPECT_FLOAT_EQ(t.dxNorm, (float)row.dx / 800.0f);
        EXPECT_EQ(t.vertical, row.vertical);
        EXPECT_NE(t.horizontal, row.vertical);
    }

    // A window not laid out yet gives no NaN.
    t.track(31.0f, 25.0f, 0, 0);
    // With a zero width and height, the norms are checked to come out as 0 rather than a division
    // by zero.
    EXPECT_EQ(t.dxNorm, 0.0f);
    EXPECT_EQ(t.dyNorm, 0.0f);

    const int ring = t.ringIndex;
    // A press moves the position without counting a step: dx is 0, the ring index does not
    // advance, and each ring slot's x plus y is zero.
    t.pressAt(100.0f, 50.0f);
    EXPECT_EQ(t.x, 100);
    EXPECT_EQ(t.prevY, 50);
    EXPECT_EQ(t.dx, 0);
    EXPECT_EQ(t.ringIndex, ring);
    for (int i = 0; i < MOUSE_TRACKER::ringLength; ++i)
        EXPECT_EQ(t.ringX[i] + t.ringY[i], 0);
}

// Each move, whatever child it lands on, must advance the ring by exactly one, wrapping at
// ringLength. It must also set x and y in editor coordinates and take dx and dy from the previous
// tracked position.
TEST_F(EditorTest, MotionOverAnyChildIsTrackedOnceInEditorCoordinates)
{
    auto& tracker = data().mouseTracker;
    auto& curveEditor = editor().cvContainer.editor;
    const auto curveOrigin = editor().getLocalPoint(&curveEditor, juce::Point<int>());

    struct Step
    {
        const char* name;
        juce::Component* target;
        juce::Point<float> local;
    };
    const Step steps[] = {
        {"the scope", &editor().scope, {100.0f, 50.0f}},
        {"the curve editor, deep inside the curve area", &curveEditor, {100.0f, 10.0f}},
        {"the editor itself", &editor(), {700.0f, 590.0f}},
        {"the grid in the right column", &editor().right.botmx, {5.0f, 5.0f}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        const int before = tracker.ringIndex;
        const auto previous = juce::Point<int>(tracker.x, tracker.y);
        move(*step.target, step.local);
        const auto expected = editor().getLocalPoint(step.target, step.local).toInt();
        EXPECT_EQ(tracker.ringIndex, (before + 1) % MOUSE_TRACKER::ringLength);
        EXPECT_EQ(tracker.x, expected.x);
        EXPECT_EQ(tracker.y, expected.y);
        EXPECT_EQ(tracker.dx, expected.x - previous.x);
        EXPECT_EQ(tracker.dy, expected.y - previous.y);
    }
    // The curve editor's top is the container's top, so the press below lands at container y + 10
    // in editor coordinates.
    ASSERT_EQ(curveOrigin.y, editor().cvContainer.getY());

    // A press restarts the gesture where it happened; a drag continues from there.
    down(curveEditor, {10.0f, 10.0f});
    EXPECT_EQ(tracker.x, curveOrigin.x + 10);
    EXPECT_EQ(tracker.dx, 0);
    drag(curveEditor, {10.0f, 10.0f}, {10.0f, 40.0f});
    EXPECT_EQ(tracker.dy, 30);
    EXPECT_TRUE(tracker.vertical);
}

TEST_F(EditorTest, KeyboardFocusFollowsKeystrokesSetting)
{
    // Going false, true, false checks that each click on the scope applies the current setting in
    // both directions. A click never grabs focus by itself.
    for (const bool keystrokes : {false, true, false})
    {
        SCOPED_TRACE(keystrokes);
        data().keystrokes = keystrokes;
        down(editor().scope, {10.0f, 10.0f});
        EXPECT_EQ(editor().getWantsKeyboardFocus(), keystrokes);
    }
    EXPECT_FALSE(editor().getMouseClickGrabsKeyboardFocus());
}

TEST_F(EditorTest, PotsReachTheHostAsOneGestureWithoutEcho)
{
    auto& p = *harness.processor;
    auto& d = data();
    auto& pots = editor().toolbar;
    struct Row
    {
        const char* name;
        std::function<void(float)> callback;
        juce::AudioProcessorParameter* parameter;
        float argument;
        bool sent;
        float expected;
    };
    // The input mute row reads this stage value, which is why it expects 1.0 from an argument of
    // 0.
    d.inputGain.mute = true;
    const Row rows[] = {
        {"input volume", pots.inputPot.onValueChange, p.inputVolParam, 0.25f, true, 0.25f},
        {"output volume above the range", pots.outputPot.onValueChange, p.outputVolParam, 1.5f,
         true, 1.0f},
        {"output mute", pots.outputPot.onMuteChange, p.outputMuteParam, 1.0f, true, 1.0f},
        // The input mute is read from the stage; the argument does not matter.
        {"input mute", pots.inputPot.onMuteChange, p.inputMuteParam, 0.0f, true, 1.0f},
        {"not a number", pots.inputPot.onValueChange, p.inputVolParam,
         std::numeric_limits<float>::quiet_NaN(), false, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        HostView host;
        host.watched = row.parameter->getParameterIndex();
        p.addListener(&host);
        // The pot has written its setting already; an echo would overwrite this marker.
        d.inputGain.volume = 0.7f;
        d.masterGain.volume = 0.7f;
        // Cleared first so the check below can show the callback raised no host-change flag.
        takeFlag(d.hostParamChanged);

        // For NaN, nothing must reach the host: no begin, end or change. An output value of 1.5
        // must arrive clamped to 1.0.
        row.callback(row.argument);

        p.removeListener(&host);
        EXPECT_EQ(host.begins, row.sent ? 1 : 0);
        EXPECT_EQ(host.ends, row.sent ? 1 : 0);
        EXPECT_EQ(host.changes, row.sent ? 1 : 0);
        if (row.sent)
        {
            EXPECT_FLOAT_EQ(row.parameter->getValue(), row.expected);
        }
        EXPECT_FLOAT_EQ(d.inputGain.volume.load(), 0.7f);
        EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 0.7f);
        EXPECT_EQ(d.hostParamChanged.load(), 0);
    }
}

// The gate is 8 ms from the last accepted call. 1007 is 7 ms after 1000, so it is refused and not
// counted; 1008 is accepted as frame 2.
TEST_F(EditorTest, DisplayCallbacksAreGatedAndDivided)
{
    auto& e = editor();
    EXPECT_TRUE(e.acceptFrame(1000));
    EXPECT_FALSE(e.acceptFrame(1007)) << "7 ms after the last accepted call";
    EXPECT_EQ(e.frameCount, 1);
    EXPECT_TRUE(e.acceptFrame(1008));
    EXPECT_EQ(e.frameCount, 2);
    EXPECT_EQ(e.lastFrameTime, 1008);

    // Which accepted frames refresh, seen through a flag only the refresh takes.
    struct Row
    {
        int modulo;
        const char* refreshes; // frames 3, 4, 5, 6
    };
    // With modulo 2, frames 4 and 6 refresh (nyny); with 3, frames 3 and 6 (ynny). 0 and negative
    // values refresh every frame.
    const Row rows[] = {{1, "yyyy"}, {2, "nyny"}, {3, "ynny"}, {0, "yyyy"}, {-4, "yyyy"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.modulo);
        data().frameModulo = row.modulo;
        // Reset so each row's four accepted frames are numbered 3 to 6.
        e.frameCount = 2;
        for (int frame = 0; frame < 4; ++frame)
        {
            // Only a refresh clears this flag, so finding it 0 after the frame means that frame
            // refreshed.
            raise(data().windowSizeChanged);
            // 16 ms past the last accepted frame always clears the 8 ms gate.
            ASSERT_TRUE(e.acceptFrame(e.lastFrameTime + 16));
            const bool refreshed = data().windowSizeChanged.load() == 0;
            EXPECT_EQ(refreshed, row.refreshes[frame] == 'y') << "frame " << e.frameCount;
        }
    }
    // Restores the divider of 1, so every accepted frame refreshes again.
    data().frameModulo = 1;
}

TEST(KitMenus, CloseAllMenusClearsTheOpenFlag)
{
    // The flag is set with no menu actually shown; closeAllMenus must still return true and clear
    // it.
    kitMenuOpen = true;
    EXPECT_TRUE(closeAllMenus()) << "no menu was showing";
    EXPECT_FALSE(kitMenuOpen);
}
