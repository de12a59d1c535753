#pragma once
// Fixed colours of the toolbar, the program-slot switcher and the about panel. ARGB.

#include <juce_graphics/juce_graphics.h>

namespace toolbarColours
{
inline constexpr juce::uint32 nameBoxFill = 0xff202020;
inline constexpr juce::uint32 nameText = 0xff00bfff;
// The thin band behind the middle of the strip.
inline constexpr juce::uint32 band = 0x50aaaaaa;
inline constexpr juce::uint32 boxFill = 0xff404040;
inline constexpr juce::uint32 boxText = 0xffbbbbbb;
// Bypass and Mono while engaged.
inline constexpr juce::uint32 engaged = 0xffcccc00;
inline constexpr juce::uint32 dryWetBack = 0x80202020;
inline constexpr juce::uint32 dryWetFill = 0xff009000;
// The "Use gradients" veil, top to bottom.
inline constexpr juce::uint32 gradientTop = 0x30808080;
inline constexpr juce::uint32 gradientBottom = 0x30202020;
inline constexpr juce::uint32 buttonFill = 0xff404040;
inline constexpr juce::uint32 buttonText = 0xffa0a0a0;
inline constexpr juce::uint32 buttonLabel = 0xffbbbbbb;
inline constexpr juce::uint32 buttonOutline = 0xff303030;
// The hovered button's outline, and its fill while pressed.
inline constexpr juce::uint32 buttonHighlight = 0x30ffffff;
} // namespace toolbarColours

namespace switcherColours
{
inline constexpr juce::uint32 background = 0xff252525;
inline constexpr juce::uint32 cellFill = 0xff404040;
inline constexpr juce::uint32 cellText = 0xff606060;
inline constexpr juce::uint32 cellOutline = 0xff303030;
// The line under a filled slot, and a slot's name.
inline constexpr juce::uint32 filledLine = 0xff006060;
inline constexpr juce::uint32 slotName = 0xffbbbbbb;
inline constexpr juce::uint32 hoverOutline = 0x30ffffff;
// The selected cell while a right button (store) or another button is held, and its outline.
inline constexpr juce::uint32 storingFill = 0x2aff0000;
inline constexpr juce::uint32 loadingFill = 0x2a00cccc;
inline constexpr juce::uint32 storingOutline = 0x80ff0000;
inline constexpr juce::uint32 selectedOutline = 0x8000cccc;
// "Midi" and "Luts" when on, and when off.
inline constexpr juce::uint32 boxOn = 0xff00bbbb;
inline constexpr juce::uint32 boxOff = 0xff606060;
// A slot's colour is drawn at this alpha; the cell dialog starts from this grey without one.
inline constexpr juce::uint8 slotColourAlpha = 0x80;
inline constexpr juce::uint32 defaultSlotColour = 0xff808080;
// A note label over a slot's colour: dark on a light colour, light on a dark one.
inline constexpr juce::uint32 labelOnLight = 0xff101010;
inline constexpr juce::uint32 labelOnDark = 0xffe0e0e0;
} // namespace switcherColours

namespace aboutColours
{
inline constexpr juce::uint32 background = 0xff303030;
inline constexpr juce::uint32 text = 0xff909090;
} // namespace aboutColours
