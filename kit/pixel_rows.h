#pragma once
// Rows of RGB pixels of one colour, a block of them at a time: a juce::PixelRGB lies in memory
// as its three bytes, so a block of one colour is also the bytes to blend many pixels against.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstring>

namespace pixel_rows
{
constexpr int blockPixels = 16;

inline std::array<juce::PixelRGB, blockPixels> repeated(juce::PixelRGB colour)
{
    static_assert(sizeof(juce::PixelRGB) == 3, "three bytes a pixel, none between");
    std::array<juce::PixelRGB, blockPixels> block;
    block.fill(colour);
    return block;
}

// `count` pixels of one colour.
inline void fill(juce::PixelRGB* out, juce::PixelRGB colour, int count)
{
    int i = 0;
    if (count >= blockPixels)
    {
        const auto block = repeated(colour);
        for (; i + blockPixels <= count; i += blockPixels)
            std::memcpy(out + i, block.data(), sizeof(block));
    }
    for (; i < count; ++i)
        out[i] = colour;
}
} // namespace pixel_rows
