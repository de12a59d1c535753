// Images in large pages are drawn into, read, copied and converted as the framework's own
// software images are: same strides, same pixels for the same drawing.

#include "kit/large_page_image.h"
#include "support/kit_pixels.h"

#include <gtest/gtest.h>

namespace
{
void drawSomething(juce::Image& image)
{
    juce::Graphics g(image);
    g.setColour(juce::Colours::orange.withAlpha(0.6f));
    g.fillEllipse(image.getBounds().toFloat().reduced(3.5f));
    g.setColour(juce::Colours::white);
    g.drawText("Kestrun", image.getBounds(), juce::Justification::centred);
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    return a.getFormat() == b.getFormat() && kit_pixels::same(a, b);
}
} // namespace

TEST(LargePageImage, DrawsReadsAndCopiesAsASoftwareImageDoes)
{
    struct Row
    {
        juce::Image::PixelFormat format;
        int width, height;
    } rows[] = {{juce::Image::RGB, 1432, 546},
                {juce::Image::ARGB, 97, 3},
                {juce::Image::SingleChannel, 5, 700},
                {juce::Image::RGB, 1, 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.width) + "x" + juce::String(row.height));
        auto large = largePageImage(row.format, row.width, row.height, true);
        juce::Image plain(row.format, row.width, row.height, true);
        ASSERT_TRUE(large.isValid());
        EXPECT_EQ(large.getFormat(), row.format);
        EXPECT_EQ(large.getBounds(), plain.getBounds());
        {
            const juce::Image::BitmapData a(large, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b(plain, juce::Image::BitmapData::readOnly);
            EXPECT_EQ(a.lineStride, b.lineStride);
            EXPECT_EQ(a.pixelStride, b.pixelStride);
        }
        EXPECT_TRUE(samePixels(large, plain)) << "cleared";
        drawSomething(large);
        drawSomething(plain);
        EXPECT_TRUE(samePixels(large, plain)) << "drawn";

        // A copy is its own: drawing into it leaves the original as it was.
        auto copy = large.createCopy();
        EXPECT_TRUE(samePixels(copy, large));
        copy.clear(copy.getBounds(), juce::Colours::red);
        EXPECT_TRUE(samePixels(large, plain));
        // Converted to a software image and back, the pixels stay.
        EXPECT_TRUE(samePixels(juce::SoftwareImageType().convert(large), plain));
        EXPECT_TRUE(samePixels(LARGE_PAGE_IMAGE_TYPE().convert(plain), plain));
    }
}
