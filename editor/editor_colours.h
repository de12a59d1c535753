#pragma once
// Fixed colours of the editor window and its panels (the framework-drawn parts take theirs
// from the look-and-feel's scheme). ARGB.

#include "editor/editor_palette.h"
#include <juce_graphics/juce_graphics.h>

namespace editorColours
{
inline constexpr juce::uint32 windowBackground = palette::grey25;
inline constexpr juce::uint32 statusBackground = 0xff212122;
inline constexpr juce::uint32 statusOutline = 0xff303031;
inline constexpr juce::uint32 statusText = 0xff606070;
// What a panel shows until its drawing exists: a little darker than the window, so the layout
// reads at a glance.
inline constexpr juce::uint32 panelPlaceholder = 0xff1b1b1d;
} // namespace editorColours
