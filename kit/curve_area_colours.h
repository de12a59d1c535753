#pragma once
// Fixed colours of the curve area's frame: the zoom bar, the segment strip and the area around
// them. ARGB.

#include "kit/kit_colours.h"

namespace curveAreaColours
{
inline const juce::Colour areaBackground{0xff252525};
inline const juce::Colour menuSymbol{0x80808080};

inline const juce::Colour zoomTrack{0xff252525};
// The shade along the track's top and left edges and right of the right handle.
inline const juce::Colour zoomShade{0x50202020};
inline const juce::Colour zoomOutline{0xff202020};
inline const juce::Colour zoomThumb{0xff313131};
inline const juce::Colour zoomThumbHeld{0xff454545};
inline const juce::Colour zoomHandle{0xff454545};
inline const juce::Colour zoomHandleHeld{0xff7a7a7a};
inline const juce::Colour zoomHandleOutline{0xff202020};
inline const juce::Colour zoomHandleOutlineHeld{0xff828282};
// The kit's grey darkened by 0.4 (each channel / 1.4).
inline const juce::Colour zoomReadout{kitGreyColour.darker(0.4f)};
// The point a vertical thumb drag zooms around.
inline const juce::Colour zoomAnchor{0x8000ff00};

inline const juce::Colour segBackground{0xff202020};
inline const juce::Colour segOutline{0xff353535};
inline const juce::Colour segMarker{0xff505050};
inline const juce::Colour segMarkerOutline{0xff707070};
inline const juce::Colour segSegment{0xff303030};
// Laid over the pressed point's marker or the pressed segment's bar.
inline const juce::Colour segPressedTint{0x20ffffff};
inline const juce::Colour segCurveBar{0xff252830};
inline const juce::Colour segCurveBarGrabbed{0xff808080};
inline const juce::Colour segHandle{0xff606060};
inline const juce::Colour segHandleGrabbed{0xff808080};
inline const juce::Colour segHandleOutline{0x80202020};
} // namespace curveAreaColours
