#pragma once
// Fixed colours of the curve area's frame: the zoom bar, the segment strip and the area around
// them. ARGB.

#include "kit/kit_colours.h"
#include "kit/palette.h"

namespace curveAreaColours
{
inline constexpr juce::uint32 areaBackground = palette::grey25;
inline constexpr juce::uint32 menuSymbol = palette::grey80Alpha80;

inline constexpr juce::uint32 zoomTrack = palette::grey25;
// The shade along the track's top and left edges and right of the right handle.
inline constexpr juce::uint32 zoomShade = 0x50202020;
inline constexpr juce::uint32 zoomOutline = palette::grey20;
inline constexpr juce::uint32 zoomThumb = 0xff313131;
inline constexpr juce::uint32 zoomThumbHeld = palette::grey45;
inline constexpr juce::uint32 zoomHandle = palette::grey45;
inline constexpr juce::uint32 zoomHandleHeld = 0xff7a7a7a;
inline constexpr juce::uint32 zoomHandleOutline = palette::grey20;
inline constexpr juce::uint32 zoomHandleOutlineHeld = 0xff828282;
// The kit's grey darkened by 0.4 (each channel / 1.4).
inline const juce::Colour zoomReadout{juce::Colour(kitGreyColour).darker(0.4f)};
// The point a vertical thumb drag zooms around.
inline constexpr juce::uint32 zoomAnchor = palette::greenAlpha80;

inline constexpr juce::uint32 segBackground = palette::grey20;
inline constexpr juce::uint32 segOutline = palette::grey35;
inline constexpr juce::uint32 segMarker = palette::grey50;
inline constexpr juce::uint32 segMarkerOutline = 0xff707070;
inline constexpr juce::uint32 segSegment = palette::grey30;
// Laid over the pressed point's marker or the pressed segment's bar.
inline constexpr juce::uint32 segPressedTint = 0x20ffffff;
inline constexpr juce::uint32 segCurveBar = 0xff252830;
inline constexpr juce::uint32 segCurveBarGrabbed = palette::grey80;
inline constexpr juce::uint32 segHandle = palette::grey60;
inline constexpr juce::uint32 segHandleGrabbed = palette::grey80;
inline constexpr juce::uint32 segHandleOutline = palette::grey20Alpha80;
} // namespace curveAreaColours
