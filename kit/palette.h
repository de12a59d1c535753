#pragma once
// The colours that more than one place paints with, each written once. The role headers
// (kit_colours.h, cv_editor_colours.h, the editor's *_colours.h) say what a colour is for and
// refer here; these names say only what it is. ARGB: a grey or hue named by its channel value in
// hex, then "Alpha" and the alpha in hex where it is not opaque. The colours only the editor's
// panels share are in editor/editor_palette.h.

#include <juce_core/juce_core.h>

namespace palette
{
inline constexpr juce::uint32 grey20 = 0xff202020;
inline constexpr juce::uint32 grey25 = 0xff252525;
inline constexpr juce::uint32 grey30 = 0xff303030;
inline constexpr juce::uint32 grey35 = 0xff353535;
inline constexpr juce::uint32 grey40 = 0xff404040;
inline constexpr juce::uint32 grey45 = 0xff454545;
inline constexpr juce::uint32 grey50 = 0xff505050;
inline constexpr juce::uint32 grey55 = 0xff555555;
inline constexpr juce::uint32 grey60 = 0xff606060;
inline constexpr juce::uint32 grey80 = 0xff808080;
inline constexpr juce::uint32 grey90 = 0xff909090;
inline constexpr juce::uint32 greyA0 = 0xffa0a0a0;
inline constexpr juce::uint32 greyAA = 0xffaaaaaa;
inline constexpr juce::uint32 greyBB = 0xffbbbbbb;

inline constexpr juce::uint32 grey20Alpha40 = 0x40202020;
inline constexpr juce::uint32 grey20Alpha80 = 0x80202020;
inline constexpr juce::uint32 grey30AlphaAA = 0xaa303030;
inline constexpr juce::uint32 grey40Alpha80 = 0x80404040;
inline constexpr juce::uint32 grey60Alpha80 = 0x80606060;
inline constexpr juce::uint32 grey80Alpha80 = 0x80808080;
inline constexpr juce::uint32 blackAlpha40 = 0x40000000;
inline constexpr juce::uint32 transparentBlack = 0x00000000;

inline constexpr juce::uint32 green = 0xff00ff00;
inline constexpr juce::uint32 greenAlpha80 = 0x8000ff00;
inline constexpr juce::uint32 redAlpha80 = 0x80ff0000;
inline constexpr juce::uint32 yellow80 = 0xff808000;
inline constexpr juce::uint32 yellow90 = 0xff909000;
inline constexpr juce::uint32 yellowAA = 0xffaaaa00;
inline constexpr juce::uint32 yellowCC = 0xffcccc00;
} // namespace palette
