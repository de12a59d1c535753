#pragma once
// Where the right-hand panels show their menus: below an area of the panel, inside the editor
// window (the editor is the parent, so the menu stays within the plug-in's window in hosts that
// embed it).

#include "kit/kit_window.h"

#include <juce_gui_basics/juce_gui_basics.h>

// [message]
inline juce::PopupMenu::Options menuBelow(juce::Component& owner, juce::Rectangle<int> area)
{
    return juce::PopupMenu::Options()
        .withTargetScreenArea(owner.localAreaToGlobal(area))
        .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards)
        .withParentComponent(editorWindowOf(owner));
}
