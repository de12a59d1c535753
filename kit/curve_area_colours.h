#pragma once
// Fixed colours of the curve area's frame: the zoom bar, the segment strip and the area around
// them. ARGB.

#include "kit/kit_colours.h"

namespace curveAreaColours
{
inline constexpr juce::uint32 areaBackground = 0xff252525;
inline constexpr juce::uint32 menuSymbol = 0x80808080;

inline constexpr juce::uint32 zoomTrack = 0xff252525;
// The shade along the track's top and left edges and right of the right handle.
inline constexpr juce::uint32 zoomShade = 0x50202020;
inline constexpr juce::uint32 zoomOutline = 0xff202020;
inline constexpr juce::uint32 zoomThumb = 0xff313131;
inline constexpr juce::uint32 zoomThumbHeld = 0xff454545;
inline constexpr juce::uint32 zoomHandle = 0xff454545;
inline constexpr juce::uint32 zoomHandleHeld = 0xff7a7a7a;
inline constexpr juce::uint32 zoomHandleOutline = 0xff202020;
inline constexpr juce::uint32 zoomHandleOutlineHeld = 0xff828282;
// The kit's grey darkened by 0.4 (each channel / 1.4).
inline const juce::Colour zoomReadout{juce::Colour(kitGreyColour).darker(0.4f)};
// The point a vertical thumb drag zooms around.
inline constexpr juce::uint32 zoomAnchor = 0x8000ff00;

inline constexpr juce::uint32 segBackground = 0xff202020;
inline constexpr juce::uint32 segOutline = 0xff353535;
inline constexpr juce::uint32 segMarker = 0xff505050;
inline constexpr juce::uint32 segMarkerOutline = 0xff707070;
inline constexpr juce::uint32 segSegment = 0xff303030;
// Laid over the pressed point's marker or the pressed segment's bar.
inline constexpr juce::uint32 segPressedTint = 0x20ffffff;
inline constexpr juce::uint32 segCurveBar = 0xff252830;
inline constexpr juce::uint32 segCurveBarGrabbed = 0xff808080;
inline constexpr juce::uint32 segHandle = 0xff606060;
inline constexpr juce::uint32 segHandleGrabbed = 0xff808080;
inline constexpr juce::uint32 segHandleOutline = 0x80202020;
} // namespace curveAreaColours
