#pragma once
// Paints a component headless and compares images, for looks that only pixels show.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kit_pixels
{
inline juce::Image paint(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(c.getWidth(), 1), juce::jmax(c.getHeight(), 1),
                      true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

inline bool same(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace kit_pixels
