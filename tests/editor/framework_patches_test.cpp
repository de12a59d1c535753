// The framework faults the build mends (cmake/JucePatches.cmake) that the editor reaches: the
// first two stop the sanitizer build without their patches. The run-loop patch of the VST3 wrapper
// is shown through the built bundle (tests/host).

#include "tools/host/message_loop.h"
#include "tools/host/x_display.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

TEST(FrameworkPatches, AFullLastLineClipsWithinItsEdgeTable)
{
    // Slivers along the bottom line only make it the widest; optimising fits the table's lines
    // to it, so the last line is exactly full when another table clips it.
    constexpr int width = 200, height = 8;
    juce::Path slivers;
    slivers.addRectangle(0.0f, 0.0f, 1.0f, (float)height);
    for (int i = 1; i < 40; ++i)
        slivers.addRectangle(4.5f * (float)i, (float)height - 1.0f, 1.25f, 1.0f);
    juce::EdgeTable table({width, height}, slivers, {});
    table.optimiseTable();

    juce::Path ellipse;
    ellipse.addEllipse(0.0f, 0.0f, (float)width, (float)height * 2.0f);
    table.clipToEdgeTable(juce::EdgeTable({width, height}, ellipse, {}));

    EXPECT_FALSE(table.isEmpty());
    EXPECT_EQ(table.getMaximumBounds(), juce::Rectangle<int>(width, height));
}

TEST(FrameworkPatches, AGifDecodesReadingOnlyItsOwnBuffer)
{
    // One white pixel: the smallest image the LZW reader's first refill runs on.
    const unsigned char onePixel[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01,
                                      0x00, 0x80, 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00,
                                      0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                      0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    juce::MemoryInputStream stream(onePixel, sizeof(onePixel), false);
    juce::GIFImageFormat gif;
    ASSERT_TRUE(gif.canUnderstand(stream));
    stream.setPosition(0);
    const auto image = gif.decodeImage(stream);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(1, 1));
    EXPECT_EQ(image.getPixelAt(0, 0).getARGB(), 0xffffffffu);
}

TEST(FrameworkPatchesDisplay, AClosedWindowLeavesNoColormapBehind)
{
    // Editors, menus and dialogs come and go all session long: each window's colormap goes
    // with it.
    juce::Component window;
    window.setSize(200, 100);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    message_loop::runFor(50);
    ASSERT_NE(window.getPeer(), nullptr);
    const auto colormap = x_display::windowColormap(
        (unsigned long)(juce::pointer_sized_uint)window.getPeer()->getNativeHandle());
    ASSERT_TRUE(x_display::colormapExists(colormap));

    window.removeFromDesktop();
    EXPECT_FALSE(x_display::colormapExists(colormap));
}

} // namespace
