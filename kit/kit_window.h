#pragma once
// The window that menus and dialogs are parented to: the plug-in's editor holding the component
// they open from. A menu parented there stays inside the plug-in's window in hosts that embed it;
// one without a parent is a desktop window of its own. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

// The editor window that is from or holds it; null outside an editor.
juce::Component* editorWindowOf(juce::Component& from);
