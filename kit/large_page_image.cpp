/*
 * Gives images pixel memory of their own. Once an image needs at least one large page, the memory
 * is aligned to large pages and, on Linux, marked for huge pages; smaller images take it from the
 * heap. LARGE_PAGE_IMAGE_TYPE creates LARGE_PAGE_PIXELS, which keeps rows at a four-byte-aligned
 * stride and hands out views into that memory, and the software renderer draws straight into it.
 * largePageImage builds an image of this type.
 */
#include "kit/large_page_image.h"

#include <cstdlib>
#include <cstring>
#include <new>
#if JUCE_LINUX
#include <sys/mman.h>
#endif

namespace
{
// 2 << 20 is 2,097,152 bytes, a power of two, as the mask in roundedUp needs.
constexpr size_t largePage = size_t(2) << 20;

struct LARGE_PAGE_MEMORY
{
    explicit LARGE_PAGE_MEMORY(size_t bytes)
    {
        bytes = juce::jmax(bytes, size_t(1));
        // Smaller than a large page it would only waste the rest of one.
        if (bytes >= largePage)
        {
            data = static_cast<juce::uint8*>(std::aligned_alloc(largePage, roundedUp(bytes)));
#if JUCE_LINUX && defined(MADV_HUGEPAGE)
            if (data != nullptr)
                madvise(data, roundedUp(bytes), MADV_HUGEPAGE);
#endif
        }
        // Small images, and any aligned allocation that failed, fall back to malloc; std::free in
        // the destructor releases either kind.
        if (data == nullptr)
            data = static_cast<juce::uint8*>(std::malloc(bytes));
        if (data == nullptr)
            throw std::bad_alloc();
    }
    ~LARGE_PAGE_MEMORY()
    {
        std::free(data);
    }
    LARGE_PAGE_MEMORY(const LARGE_PAGE_MEMORY&) = delete;
    LARGE_PAGE_MEMORY& operator=(const LARGE_PAGE_MEMORY&) = delete;

    // Whole large pages, as the aligned allocation asks for.
    static size_t roundedUp(size_t bytes)
    {
        // 3,000,000 bytes becomes 4,194,304, which is two pages; aligned_alloc takes sizes that
        // are multiples of the alignment.
        return (bytes + largePage - 1) & ~(largePage - 1);
    }
    juce::uint8* data = nullptr;
};

class LARGE_PAGE_PIXELS : public juce::ImagePixelData
{
  public:
    // Pixel stride is 3 for RGB, 4 for ARGB and 1 otherwise. Rows round up to four bytes, so a
    // 5-pixel RGB row takes 16. A width or height of zero counts as one for the memory.
    LARGE_PAGE_PIXELS(juce::Image::PixelFormat format, int w, int h, bool clear)
        : juce::ImagePixelData(format, w, h),
          pixelStride(format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1)),
          lineStride((pixelStride * juce::jmax(1, w) + 3) & ~3),
          memory((size_t)lineStride * (size_t)juce::jmax(1, h))
    {
        if (clear)
            std::memset(memory.data, 0, (size_t)lineStride * (size_t)juce::jmax(1, h));
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(*this));
    }

    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t)x * (size_t)pixelStride + (size_t)y * (size_t)lineStride;
        bitmap.data = memory.data + offset;
        bitmap.size = (size_t)(height * lineStride) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
        // Writable views tell the pixel data's listeners that the image has changed.
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        // The copy is not cleared, because the memcpy overwrites it.
        auto* copy = new LARGE_PAGE_PIXELS(pixelFormat, width, height, false);
        std::memcpy(copy->memory.data, memory.data, (size_t)lineStride * (size_t)height);
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override
    {
        return std::make_unique<LARGE_PAGE_IMAGE_TYPE>();
    }

  private:
    const int pixelStride, lineStride;
    LARGE_PAGE_MEMORY memory;
};
} // namespace

juce::ImagePixelData::Ptr LARGE_PAGE_IMAGE_TYPE::create(juce::Image::PixelFormat format, int width,
                                                        int height, bool clear) const
{
    return *new LARGE_PAGE_PIXELS(format, width, height, clear);
}

int LARGE_PAGE_IMAGE_TYPE::getTypeID() const
{
    // Its own kind: images converted to it are copied into large pages.
    return 0x4b4c5047;
}

juce::Image largePageImage(juce::Image::PixelFormat format, int width, int height, bool clear)
{
    return juce::Image(format, width, height, clear, LARGE_PAGE_IMAGE_TYPE());
}
