#pragma once
// The widget kit's colours: the five colours every item paints with, and the fixed colours
// beside them. Constant for the life of the program. ARGB.

#include "kit/palette.h"
#include <juce_graphics/juce_graphics.h>

// Text of an item whose bound state is off.
inline constexpr juce::uint32 kitTextColour = palette::greyA0;
// Background of combo boxes, lists and grids.
inline constexpr juce::uint32 kitBackColour = palette::grey25;
// Fill of an item's box.
inline constexpr juce::uint32 kitBoxColour = palette::grey30;
// Source of the zoom bar's readout colour.
inline constexpr juce::uint32 kitGreyColour = palette::grey80;
// Text of an item whose bound state is on or selected, and of slider texts.
inline constexpr juce::uint32 kitActiveColour = 0xff40ff00;

inline constexpr juce::uint32 kitHoverTint = 0x20000000;
inline constexpr juce::uint32 kitOutlineColour = palette::grey20;
// A selected list row or grid cell, and a slider's bar.
inline constexpr juce::uint32 kitSelectedColour = palette::grey40;
// The combo box's text.
inline constexpr juce::uint32 kitComboTextColour = palette::greyAA;
// The label of an on/off switch.
inline constexpr juce::uint32 onColour = 0xffccb800;

// The veil over a grid's area behind its cells.
inline constexpr juce::uint32 kitGridVeil = 0x80252525;
// The preset library's file cells: a translucent teal frame.
inline const juce::Colour kitFileGlyphFill{0.5f, 0.3f, 0.3f, (juce::uint8)0x33};
inline const juce::Colour kitFileGlyphEdge{0.5f, 0.4f, 0.4f, (juce::uint8)0x99};

// The preset library's folder cells take one of ten hues by their index.
inline juce::Colour kitFolderGlyphFill(int index)
{
    return juce::Colour((float)(index % 10) / 10.0f, 0.3f, 0.3f, (juce::uint8)0x4c);
}
inline juce::Colour kitFolderGlyphEdge(int index)
{
    return juce::Colour((float)(index % 10) / 10.0f, 1.0f, 1.0f, (juce::uint8)0x40);
}
