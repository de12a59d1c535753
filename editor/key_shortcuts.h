#pragma once
// The editor's table of key presses and their commands. Empty until the keyboard shortcuts
// arrive: the editor then handles no key and the host keeps every key press.

#include <juce_gui_basics/juce_gui_basics.h>

class KEY_SHORTCUTS
{
  public:
    KEY_SHORTCUTS() = default;

    juce::Array<juce::KeyPress> keys;
};
