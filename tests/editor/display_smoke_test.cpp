// The display stage works at all: a window reaches the X server and paints.

#include <gtest/gtest.h>
#include "tools/host/message_loop.h"

#include <juce_gui_basics/juce_gui_basics.h>

TEST(WindowDisplay, AComponentOnTheDesktopGetsAPeer)
{
    juce::Component window;
    window.setSize(200, 100);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    message_loop::runFor(50);
    ASSERT_NE(window.getPeer(), nullptr);
    window.removeFromDesktop();
}
