#pragma once
// Where the right-hand panels show their menus: below an area of the panel, inside the editor
// window (the editor is the parent, so the menu stays within the plug-in's window in hosts that
// embed it).

#include "core/data_manager.h"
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

// Sends a help text to the status line while an editor has installed its setter. [message]
inline void showHelp(const DATA_MANAGER* data, const juce::String& text)
{
    if (data != nullptr && data->statusLineSetter)
        data->statusLineSetter(text);
}
