#pragma once
// Fixed colours of the curve editor and its analysis displays. ARGB.

#include "kit/palette.h"
#include <juce_graphics/juce_graphics.h>

namespace cvColours
{
// Background: the bounds, then the rounded panel over them.
inline constexpr juce::uint32 backgroundEdge = 0xff262626;
inline constexpr juce::uint32 background = palette::grey20;

// Grid and axes.
inline constexpr juce::uint32 gridLabel = palette::grey80Alpha80;
inline constexpr juce::uint32 frequencyLine = palette::grey60Alpha80;
inline constexpr juce::uint32 phaseLine = 0x80505050;
inline constexpr juce::uint32 levelAxis = palette::grey40Alpha80;
inline constexpr juce::uint32 crossBox = 0x60000000;
inline constexpr juce::uint32 crossText = 0xff706060;
inline constexpr juce::uint32 lfoGridMajor = 0x804d4d4d;
inline constexpr juce::uint32 lfoGridMinor = 0x334d4d4d;

// The mouse-position text and the magnitude module's gain tag.
inline constexpr juce::uint32 cursorTextShadow = palette::grey20;
inline constexpr juce::uint32 cursorText = palette::grey80;
inline constexpr juce::uint32 gainTagBox = palette::blackAlpha40;
inline constexpr juce::uint32 gainTagText = 0xff00dd00;

// The curve.
inline constexpr juce::uint32 curveLine = palette::greyA0;
inline constexpr juce::uint32 tangentLine = 0xff407070;
inline constexpr juce::uint32 insertDot = palette::greenAlpha80;
inline constexpr juce::uint32 point = palette::yellow90;
inline constexpr juce::uint32 pointOutline = palette::grey20;
inline constexpr juce::uint32 hover = 0x4080ffff;

// The translucent area of the applied curve (RGB; the alpha follows the amount).
inline constexpr juce::uint32 phaseArea = 0x00607070;
inline constexpr juce::uint32 darkArea = palette::transparentBlack;
inline constexpr juce::uint32 transferArea = 0x003d4030;
inline constexpr juce::uint32 lfo1Area = 0x00008080;
inline constexpr juce::uint32 lfo2Area = 0x00604060;
inline constexpr juce::uint32 boostArea = 0x00508050;
inline constexpr juce::uint32 lfo1GradientTop = 0x30207080;
inline constexpr juce::uint32 lfo2GradientTop = 0x40604060;

// The transfer curves' peak marker and level meters.
inline constexpr juce::uint32 peakCross = 0x80ffdd00;
inline constexpr juce::uint32 peakGuide = 0x21000000;
inline constexpr juce::uint32 meterBar = 0x40808000;
inline constexpr juce::uint32 meterPeak = 0x80808000;
inline constexpr juce::uint32 meterText = 0x90909000;

// Selection and the segment editor's pick.
inline constexpr juce::uint32 selectionFill = 0x0880ffff;
inline constexpr juce::uint32 selectionOutline = 0x3000ffff;
inline constexpr juce::uint32 selectedMark = 0x5000ffff;
inline constexpr juce::uint32 segmentPickLine = 0x2080ffff;
inline constexpr juce::uint32 segmentPickSpan = 0x0580ffff;

// The LFO play head, its wrap flash and its trail.
inline constexpr juce::uint32 playhead = 0x8000ffff;
inline constexpr juce::uint32 wrapFlash = 0xbb00ff00;
inline constexpr juce::uint32 trailShade = 0x50000000;
inline constexpr juce::uint32 trailGlow = 0x1000ffff;
inline constexpr juce::uint32 trailCurve = 0xaa00ffff;

// Readout and overlays (the readout's alpha follows its fade).
inline constexpr juce::uint32 readoutBox = 0x00202020;
inline constexpr juce::uint32 readoutText = 0x00cccccc;
inline constexpr juce::uint32 drawModeBox = palette::grey20Alpha40;
inline constexpr juce::uint32 drawModeText = palette::yellow80;
inline constexpr juce::uint32 engineOffVeil = palette::grey30AlphaAA;
inline constexpr juce::uint32 engineOffText = palette::grey90;

// Spectrum, corrolometer, band meters, spectrogram, band split and cutoff box.
inline constexpr juce::uint32 corroCentreLine = palette::grey40Alpha80;
inline constexpr juce::uint32 corroOutOfPhase = 0x90dd8000;
inline constexpr juce::uint32 corroInPhase = 0x9080dd00;
inline constexpr juce::uint32 warningText = palette::yellowCC;
inline constexpr juce::uint32 bandMeterUp = palette::greenAlpha80;
inline constexpr juce::uint32 bandMeterDown = palette::redAlpha80;
inline constexpr juce::uint32 bandMeterBox = 0x20202020;
inline constexpr juce::uint32 bandMeterOutline = palette::grey60Alpha80;
inline constexpr juce::uint32 bandMeterLabelShadow = 0xa0202020;
inline constexpr juce::uint32 bandMeterLabel = 0xa0909090;
inline constexpr juce::uint32 spectrogramTint = 0x60ffffff;
inline constexpr juce::uint32 bandEdgeDragged = palette::yellowAA;
inline constexpr juce::uint32 bandEdge = 0xff606000;
inline constexpr juce::uint32 bandLabelVeil = palette::blackAlpha40;
inline constexpr juce::uint32 cutoffBox = palette::yellow90;
} // namespace cvColours
