#pragma once
// Fixed colours of the scope and its overlay. ARGB.

#include "editor/editor_palette.h"
#include <juce_graphics/juce_graphics.h>

namespace scopeColours
{
inline constexpr juce::uint32 background = palette::grey25;
inline constexpr juce::uint32 border = palette::grey30;
inline constexpr juce::uint32 gradientTop = palette::grey20Alpha40;
inline constexpr juce::uint32 gradientBottom = 0x10607075;
inline constexpr juce::uint32 quarterMark = palette::grey40Alpha80;
// The 0 dB lines; each lower level's lines are fainter (see SCOPE::paintDbGrid).
inline constexpr juce::uint32 dbGrid = 0x60404040;
inline constexpr juce::uint32 centreLine = 0x80707070;
// The +-full-scale lines of each trace.
inline constexpr juce::uint32 fullScaleLine = palette::grey60Alpha80;
inline constexpr juce::uint32 transportLine = palette::greenAlpha80;
// Laid over the traces when an envelope is shown on top of them.
inline constexpr juce::uint32 envelopeVeil = palette::grey20Alpha80;
// Hue of the envelope traces; saturation, brightness and alpha come from the side-chain colour.
inline constexpr float envelopeHue = 0.3f;
// Alpha of every trace's fill.
inline constexpr juce::uint8 fillAlpha = 0x33;

// The three signals: main, side-chain and their sum.
inline constexpr juce::uint32 traceMain = 0xff75c7f0;
inline constexpr juce::uint32 traceSidechain = 0x80f0bf75;
inline constexpr juce::uint32 traceSum = 0xff71f4a5;

// Overlay.
inline constexpr juce::uint32 menuBoxLines = palette::grey80Alpha80;
inline constexpr juce::uint32 readoutBack = palette::blackAlpha40;
inline constexpr juce::uint32 readoutText = 0xaa00ff00;
inline constexpr juce::uint32 crosshairHorizontal = 0x50606060;
inline constexpr juce::uint32 crosshairVertical = 0x60008000;
inline constexpr juce::uint32 zoomText = palette::cyanCCAlpha80;
} // namespace scopeColours
