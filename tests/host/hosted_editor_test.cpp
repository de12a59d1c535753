// The plug-in's editor as a VST3 host shows it, on a virtual display (run under Xvfb): opened
// and closed again and again, resized by the host, and reopened at the size the session kept.

#include "host_test_support.h"
#include "snapshot.h"

namespace kestrun::host::test
{
namespace
{

TEST(HostedEditorDisplay, OpensAndClosesRepeatedlyAndKeepsItsSize)
{
    auto plugin = loadKestrun();
    ASSERT_NE(plugin, nullptr);

    const juce::Rectangle<int> sizes[] = {{800, 600}, {1000, 700}, {640, 1000}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.toString());
        SnapshotSettings settings;
        settings.size = size;
        settings.frames = 3;
        const auto shot = snapshotEditor(*plugin, settings);
        ASSERT_TRUE(shot.error.isEmpty()) << shot.error;
        EXPECT_EQ(shot.editorBounds, size);
        EXPECT_EQ(shot.image.getBounds(), size);
    }

    // The last size goes into the session and a new instance opens its editor at it.
    const auto state = getPluginState(*plugin);
    plugin.reset();
    auto restored = loadKestrun();
    ASSERT_NE(restored, nullptr);
    setPluginState(*restored, state);
    const auto reopened = snapshotEditor(*restored, {});
    ASSERT_TRUE(reopened.error.isEmpty()) << reopened.error;
    EXPECT_EQ(reopened.editorBounds, juce::Rectangle<int>(640, 1000));
}

} // namespace
} // namespace kestrun::host::test
