#pragma once
// Fixed colours of the module selector. ARGB.

#include <juce_graphics/juce_graphics.h>

namespace selectorColours
{
inline const juce::Colour background{0xff252525};
inline const juce::Colour selectedTab{0xff404040};
inline const juce::Colour tab{0xff303030};
inline const juce::Colour selectedName{0xff80dddd};
inline const juce::Colour name{0xffbbbbbb};
inline const juce::Colour hoverOutline{0x4080dddd};
inline const juce::Colour menuIcon{0xff606060};
inline const juce::Colour lampOn{0xff00cc00};
inline const juce::Colour lampOff{0xff604040};
inline const juce::Colour faderTrack{0xff252525};
// The bar of the tab's amount and, over it, the bar of the amount after modulation.
inline const juce::Colour amountBar{0.55f, 0.2f, 0.25f, (juce::uint8)255};
inline const juce::Colour modulatedBar{0.55f, 0.2f, 0.5f, (juce::uint8)128};
inline const juce::Colour faderHover{0xaaaaaaaa};
inline const juce::Colour dragValue{0xffcccc00};
inline const juce::Colour gradientTop{0x40808080};
inline const juce::Colour gradientBottom{0x40202020};
// The veil over the three spectral tabs while the spectral engine has nothing to do.
inline const juce::Colour spectralVeil{0xaa303030};
inline const juce::Colour spectralVeilText{0xff808080};
} // namespace selectorColours
