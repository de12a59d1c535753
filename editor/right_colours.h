#pragma once
// Fixed colours of the right-hand column: the limiter strip and peak readout, the modulation
// grid, the source strips and the recorder panel. ARGB.

#include "editor/editor_palette.h"
#include <juce_graphics/juce_graphics.h>
#include <array>

// The hue that tints each modulation source wherever it is drawn, in matrix order: Lfo1, Lfo2,
// Rec, Env.
inline constexpr std::array<float, 4> sourceHues{0.55f, 0.8f, 0.35f, 0.15f};

inline float sourceHue(int source)
{
    return sourceHues[(size_t)juce::jlimit(0, (int)sourceHues.size() - 1, source)];
}

namespace rightColours
{
inline constexpr juce::uint32 background = palette::grey20;
inline constexpr juce::uint32 frame = palette::grey50;
// The limiter's label while it is on, and the peak readout up to -3 dB.
inline constexpr juce::uint32 active = 0xff00cccc;
} // namespace rightColours

namespace gridColours
{
inline constexpr juce::uint32 background = 0xff1a1a1a;
inline constexpr juce::uint32 routedCell = palette::grey20;
inline constexpr juce::uint32 unroutedOutline = palette::grey30;
inline constexpr juce::uint32 centreLine = palette::grey20;
inline constexpr juce::uint32 liveValue = palette::yellowAA;
inline constexpr juce::uint32 boxOutline = palette::grey40;
inline constexpr juce::uint32 sourceOffVeil = 0x80151515;
inline constexpr juce::uint32 destinationName = 0xbbaaaaaa;
inline constexpr juce::uint32 hover = palette::grey80Alpha30;
inline const juce::Colour onBar{0.35f, 0.6f, 0.2f, (juce::uint8)255};
inline constexpr juce::uint32 offBar = palette::grey40Alpha80;
} // namespace gridColours

namespace stripColours
{
inline constexpr juce::uint32 box = palette::grey25;
inline constexpr juce::uint32 outline = palette::grey40;
inline constexpr juce::uint32 text = palette::greyAA;
// A source that is on: this green with the source's hue.
inline constexpr juce::uint32 sourceOn = 0xff008000;
// The history thumbnail: line, fill (hue replaced, alpha 48) and the dot at its newest value.
inline constexpr juce::uint32 historyLine = 0xff00aaaa;
inline constexpr juce::uint32 historyFill = 0x30008080;
inline constexpr juce::uint32 historyDot = 0xff858585;
} // namespace stripColours

namespace recorderColours
{
inline constexpr juce::uint32 background = palette::grey25;
inline constexpr juce::uint32 frame = palette::grey50;
inline constexpr juce::uint32 recording = 0xffaa2525;
inline constexpr juce::uint32 centreLine = palette::grey35;
inline constexpr juce::uint32 curve = 0xff258025;
inline constexpr juce::uint32 offLabel = palette::greyAA;
} // namespace recorderColours
