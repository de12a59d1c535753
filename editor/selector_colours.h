#pragma once
// Fixed colours of the module selector. ARGB.

#include "editor/editor_palette.h"
#include <juce_graphics/juce_graphics.h>

namespace selectorColours
{
inline constexpr juce::uint32 background = palette::grey25;
inline constexpr juce::uint32 selectedTab = palette::grey40;
inline constexpr juce::uint32 tab = palette::grey30;
inline constexpr juce::uint32 selectedName = 0xff80dddd;
inline constexpr juce::uint32 name = palette::greyBB;
inline constexpr juce::uint32 hoverOutline = 0x4080dddd;
inline constexpr juce::uint32 menuIcon = palette::grey60;
inline constexpr juce::uint32 lampOn = 0xff00cc00;
inline constexpr juce::uint32 lampOff = 0xff604040;
inline constexpr juce::uint32 faderTrack = palette::grey25;
// The bar of the tab's amount and, over it, the bar of the amount after modulation.
inline const juce::Colour amountBar{0.55f, 0.2f, 0.25f, (juce::uint8)255};
inline const juce::Colour modulatedBar{0.55f, 0.2f, 0.5f, (juce::uint8)128};
inline constexpr juce::uint32 faderHover = 0xaaaaaaaa;
inline constexpr juce::uint32 dragValue = palette::yellowCC;
inline constexpr juce::uint32 gradientTop = 0x40808080;
inline constexpr juce::uint32 gradientBottom = palette::grey20Alpha40;
// The veil over the three spectral tabs while the spectral engine has nothing to do.
inline constexpr juce::uint32 spectralVeil = palette::grey30AlphaAA;
inline constexpr juce::uint32 spectralVeilText = palette::grey80;
} // namespace selectorColours
