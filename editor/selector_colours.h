#pragma once
// Fixed colours of the module selector. ARGB.

#include <juce_graphics/juce_graphics.h>

namespace selectorColours
{
inline constexpr juce::uint32 background = 0xff252525;
inline constexpr juce::uint32 selectedTab = 0xff404040;
inline constexpr juce::uint32 tab = 0xff303030;
inline constexpr juce::uint32 selectedName = 0xff80dddd;
inline constexpr juce::uint32 name = 0xffbbbbbb;
inline constexpr juce::uint32 hoverOutline = 0x4080dddd;
inline constexpr juce::uint32 menuIcon = 0xff606060;
inline constexpr juce::uint32 lampOn = 0xff00cc00;
inline constexpr juce::uint32 lampOff = 0xff604040;
inline constexpr juce::uint32 faderTrack = 0xff252525;
// The bar of the tab's amount and, over it, the bar of the amount after modulation.
inline const juce::Colour amountBar{0.55f, 0.2f, 0.25f, (juce::uint8)255};
inline const juce::Colour modulatedBar{0.55f, 0.2f, 0.5f, (juce::uint8)128};
inline constexpr juce::uint32 faderHover = 0xaaaaaaaa;
inline constexpr juce::uint32 dragValue = 0xffcccc00;
inline constexpr juce::uint32 gradientTop = 0x40808080;
inline constexpr juce::uint32 gradientBottom = 0x40202020;
// The veil over the three spectral tabs while the spectral engine has nothing to do.
inline constexpr juce::uint32 spectralVeil = 0xaa303030;
inline constexpr juce::uint32 spectralVeilText = 0xff808080;
} // namespace selectorColours
