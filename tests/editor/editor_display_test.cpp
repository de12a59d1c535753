// The editor in a real window on the X display: clicks and motion arrive through the window's
// peer with the framework's own routing, and the display-refresh callback runs by itself.

#include "support/editor_fixture.h"
#include "tools/host/message_loop.h"

namespace
{
// Shows the editor in a window of its own, as a host's window would hold it.
void show(KestrunAudioProcessorEditor& editor)
{
    editor.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor.setVisible(true);
    message_loop::runFor(100);
}

bool editorHoldsFocus(KestrunAudioProcessorEditor& editor)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == &editor || editor.isParentOf(focused);
}
} // namespace

TEST(EditorDisplay, KeystrokesOffLeavesTheKeyboardToTheHost)
{
    EditorHarness h;
    auto& editor = h.open();
    // The gui_events listener stands in for the framework; here the framework itself routes.
    h.listener.reset();
    show(editor);
    ASSERT_NE(editor.getPeer(), nullptr);

    struct Row
    {
        bool keystrokes;
        juce::Component* clicked;
    };
    const Row rows[] = {{false, &editor.scope},
                        {false, &editor},
                        {true, &editor.cvContainer.editor},
                        {false, &editor.right.botmx},
                        {true, &editor}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.clicked->getComponentID() + (row.keystrokes ? " keys on" : " keys off"));
        h.data().keystrokes = row.keystrokes;
        // The editor itself is clicked on its status line: its corner is the scope's, and two
        // clicks there in a row would be a double click, which toggles compact view.
        const auto at = row.clicked == &editor ? editor.getStatusArea().getCentre().toFloat()
                                               : juce::Point<float>(5.0f, 5.0f);
        gui_events::peerClick(*row.clicked, at);
        message_loop::runFor(20);
        EXPECT_EQ(editorHoldsFocus(editor), row.keystrokes);
    }
    h.close();
}

TEST(EditorDisplay, EachRealMouseEventIsTrackedOnce)
{
    EditorHarness h;
    auto& editor = h.open();
    h.listener.reset();
    show(editor);
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    auto& tracker = h.data().mouseTracker;

    // Over the editor's own background (the status line), then over a child two levels down.
    const juce::Point<float> points[] = {
        editor.getStatusArea().getCentre().toFloat(),
        editor.getLocalPoint(&editor.cvContainer.zoom, juce::Point<int>(20, 2)).toFloat(),
        {700.0f, 300.0f}};
    for (const auto at : points)
    {
        SCOPED_TRACE(at.toString());
        const int before = tracker.ringIndex;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, {},
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
        EXPECT_EQ(tracker.ringIndex, (before + 1) % MOUSE_TRACKER::ringLength);
        EXPECT_EQ(juce::Point<int>(tracker.x, tracker.y), at.toInt());
    }
    h.close();
}

TEST(EditorDisplay, ShownEditorsOpenAndCloseRepeatedly)
{
    EditorHarness h;
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        auto& editor = h.open();
        show(editor);
        // The display's refresh callback runs on its own while the window is shown.
        message_loop::runFor(150);
        EXPECT_GT(editor.frameCount, 0);
        h.data().compactViewToggle();
        message_loop::runFor(30);
        h.close();
        EXPECT_EQ(h.data().gui.editor, nullptr);
    }
    EXPECT_EQ(h.data().minimalMode, false) << "toggled an even number of times";
}
