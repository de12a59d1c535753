#pragma once
// Images the curve editor writes down columns as much as along rows (its layers and the
// spectrogram's pixels). Every row of a wide image lies on a page of its own, so a walk down a
// column misses the address cache on nearly every pixel; these images ask the system for large
// pages, where a few cover the whole image. Smaller than one large page, or where the system
// gives none, they are plain images in memory of our own.

#include <juce_graphics/juce_graphics.h>

class LARGE_PAGE_IMAGE_TYPE : public juce::ImageType
{
  public:
    juce::ImagePixelData::Ptr create(juce::Image::PixelFormat format, int width, int height,
                                     bool clear) const override;
    int getTypeID() const override;
};

// An image of the given format and size in large pages; cleared when asked.
juce::Image largePageImage(juce::Image::PixelFormat format, int width, int height, bool clear);
