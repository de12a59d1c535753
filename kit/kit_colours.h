#pragma once
// The widget kit's colours: the five-colour palette every item paints with, and the fixed colours
// beside it. Constant for the life of the program.

#include <juce_graphics/juce_graphics.h>

// Text of an item whose bound state is off.
inline const juce::Colour kitTextColour{0xffa0a0a0};
// Background of combo boxes, lists and grids.
inline const juce::Colour kitBackColour{0xff252525};
// Fill of an item's box.
inline const juce::Colour kitBoxColour{0xff303030};
// Source of the zoom bar's readout colour.
inline const juce::Colour kitGreyColour{0xff808080};
// Text of an item whose bound state is on or selected, and of slider texts.
inline const juce::Colour kitActiveColour{0xff40ff00};

inline const juce::Colour kitHoverTint{0x20000000};
inline const juce::Colour kitOutlineColour{0xff202020};
// A selected list row or grid cell, and a slider's bar.
inline const juce::Colour kitSelectedColour{0xff404040};
// The combo box's text.
inline const juce::Colour kitComboTextColour{0xffaaaaaa};
// The label of an on/off switch.
inline const juce::Colour onColour{0xffccb800};

// The veil over a grid's area behind its cells.
inline const juce::Colour kitGridVeil{0x80252525};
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
