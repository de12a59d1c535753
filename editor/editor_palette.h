#pragma once
// The colours that more than one of the editor's panels paint with and the widget kit does not:
// the kit's palette (kit/palette.h) with the editor's own shared entries, named the same way.

#include "kit/palette.h"

namespace palette
{
inline constexpr juce::uint32 grey80Alpha30 = 0x30808080;
inline constexpr juce::uint32 whiteAlpha30 = 0x30ffffff;
inline constexpr juce::uint32 cyanCCAlpha80 = 0x8000cccc;
} // namespace palette
