#pragma once
// Fixed colours of the scope and its overlay. ARGB.

#include <juce_graphics/juce_graphics.h>

namespace scopeColours
{
inline constexpr juce::uint32 background = 0xff252525;
inline constexpr juce::uint32 border = 0xff303030;
inline constexpr juce::uint32 gradientTop = 0x40202020;
inline constexpr juce::uint32 gradientBottom = 0x10607075;
inline constexpr juce::uint32 quarterMark = 0x80404040;
// The 0 dB lines; each lower level's lines are fainter (see SCOPE::paintDbGrid).
inline constexpr juce::uint32 dbGrid = 0x60404040;
inline constexpr juce::uint32 centreLine = 0x80707070;
// The +-full-scale lines of each trace.
inline constexpr juce::uint32 fullScaleLine = 0x80606060;
inline constexpr juce::uint32 transportLine = 0x8000ff00;
// Laid over the traces when an envelope is shown on top of them.
inline constexpr juce::uint32 envelopeVeil = 0x80202020;
// Hue of the envelope traces; saturation, brightness and alpha come from the side-chain colour.
inline constexpr float envelopeHue = 0.3f;
// Alpha of every trace's fill.
inline constexpr juce::uint8 fillAlpha = 0x33;

// The three signals: main, side-chain and their sum.
inline constexpr juce::uint32 traceMain = 0xff75c7f0;
inline constexpr juce::uint32 traceSidechain = 0x80f0bf75;
inline constexpr juce::uint32 traceSum = 0xff71f4a5;

// Overlay.
inline constexpr juce::uint32 menuBoxLines = 0x80808080;
inline constexpr juce::uint32 readoutBack = 0x40000000;
inline constexpr juce::uint32 readoutText = 0xaa00ff00;
inline constexpr juce::uint32 crosshairHorizontal = 0x50606060;
inline constexpr juce::uint32 crosshairVertical = 0x60008000;
inline constexpr juce::uint32 zoomText = 0x8000cccc;
} // namespace scopeColours
