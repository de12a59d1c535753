#pragma once
// Fixed colours of the toolbar, the program-slot switcher and the about panel. ARGB.

#include "editor/editor_palette.h"
#include <juce_graphics/juce_graphics.h>

namespace toolbarColours
{
inline constexpr juce::uint32 nameBoxFill = palette::grey20;
inline constexpr juce::uint32 nameText = 0xff00bfff;
// The thin band behind the middle of the strip.
inline constexpr juce::uint32 band = 0x50aaaaaa;
inline constexpr juce::uint32 boxFill = palette::grey40;
inline constexpr juce::uint32 boxText = palette::greyBB;
// Bypass and Mono while engaged.
inline constexpr juce::uint32 engaged = palette::yellowCC;
inline constexpr juce::uint32 dryWetBack = palette::grey20Alpha80;
inline constexpr juce::uint32 dryWetFill = 0xff009000;
// The "Use gradients" veil, top to bottom.
inline constexpr juce::uint32 gradientTop = palette::grey80Alpha30;
inline constexpr juce::uint32 gradientBottom = 0x30202020;
inline constexpr juce::uint32 buttonFill = palette::grey40;
inline constexpr juce::uint32 buttonText = palette::greyA0;
inline constexpr juce::uint32 buttonLabel = palette::greyBB;
inline constexpr juce::uint32 buttonOutline = palette::grey30;
// The hovered button's outline, and its fill while pressed.
inline constexpr juce::uint32 buttonHighlight = palette::whiteAlpha30;
} // namespace toolbarColours

namespace switcherColours
{
inline constexpr juce::uint32 background = palette::grey25;
inline constexpr juce::uint32 cellFill = palette::grey40;
inline constexpr juce::uint32 cellText = palette::grey60;
inline constexpr juce::uint32 cellOutline = palette::grey30;
// The line under a filled slot, and a slot's name.
inline constexpr juce::uint32 filledLine = 0xff006060;
inline constexpr juce::uint32 slotName = palette::greyBB;
inline constexpr juce::uint32 hoverOutline = palette::whiteAlpha30;
// The selected cell while a right button (store) or another button is held, and its outline.
inline constexpr juce::uint32 storingFill = 0x2aff0000;
inline constexpr juce::uint32 loadingFill = 0x2a00cccc;
inline constexpr juce::uint32 storingOutline = palette::redAlpha80;
inline constexpr juce::uint32 selectedOutline = palette::cyanCCAlpha80;
// "Midi" and "Luts" when on, and when off.
inline constexpr juce::uint32 boxOn = 0xff00bbbb;
inline constexpr juce::uint32 boxOff = palette::grey60;
// A slot's colour is drawn at this alpha; the cell dialog starts from this grey without one.
inline constexpr juce::uint8 slotColourAlpha = 0x80;
inline constexpr juce::uint32 defaultSlotColour = palette::grey80;
// A note label over a slot's colour: dark on a light colour, light on a dark one.
inline constexpr juce::uint32 labelOnLight = 0xff101010;
inline constexpr juce::uint32 labelOnDark = 0xffe0e0e0;
} // namespace switcherColours

namespace aboutColours
{
inline constexpr juce::uint32 background = palette::grey30;
inline constexpr juce::uint32 text = palette::grey90;
} // namespace aboutColours
