// The plug-in's editor as a VST3 host shows it, on a virtual display (run under Xvfb): opened
// and closed again and again, resized by the host, and reopened at the size the session kept.

#include "editor_window.h"
#include "message_loop.h"
#include "host_test_support.h"
#include "snapshot.h"
#include "x_input.h"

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

// The state with the editor's stored size replaced.
juce::MemoryBlock withStoredSize(juce::AudioPluginInstance& plugin, int width, int height)
{
    const auto bytes = getPluginState(plugin);
    auto xml = juce::AudioProcessor::getXmlFromBinary(bytes.getData(), (int)bytes.getSize());
    if (xml == nullptr)
        return {};
    setStateAttributes(
        *xml, "main",
        {{"LAST_SIZE_X", juce::String(width)}, {"LAST_SIZE_Y", juce::String(height)}});
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary(*xml, edited);
    return edited;
}

bool parameterIsOn(juce::AudioPluginInstance& plugin, const char* id)
{
    auto* parameter = findParameter(plugin, id);
    return parameter != nullptr && parameter->getValue() > 0.5f;
}

// The centre of the toolbar's Bypass box: a plain click there toggles "global_bypass".
std::optional<juce::Point<int>> bypassBoxCentre(juce::AudioPluginInstance& plugin)
{
    juce::String error;
    const auto toolbar = componentBounds(plugin, "toolbar", error);
    EXPECT_TRUE(toolbar.has_value()) << error;
    if (!toolbar)
        return std::nullopt;
    const float w = (float)toolbar->getWidth();
    return toolbar->getPosition() +
           juce::Point<int>((int)(0.05f * w + 2.0f + 0.041f * w), toolbar->getHeight() / 2);
}

TEST(HostedEditorDisplay, ClosingOneOfTwoEditorsLeavesTheOtherListening)
{
    std::string why;
    if (!x_input::available(why))
        GTEST_SKIP() << why;
    // Two instances with their editors open side by side, as in a session; the host gives both
    // windows its one run loop.
    auto first = loadKestrun(), second = loadKestrun();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    juce::String error;
    auto firstWindow = EDITOR_WINDOW::open(*first, {1, 1}, error);
    ASSERT_NE(firstWindow, nullptr) << error;
    auto secondWindow = EDITOR_WINDOW::open(*second, {640, 1}, error);
    ASSERT_NE(secondWindow, nullptr) << error;
    secondWindow->resize(620, 600);

    firstWindow.reset();

    // A click still reaches the open editor...
    const auto bypass = bypassBoxCentre(*second);
    ASSERT_TRUE(bypass.has_value());
    ASSERT_FALSE(parameterIsOn(*second, "global_bypass"));
    ASSERT_TRUE(secondWindow->click(*bypass));
    EXPECT_TRUE(parameterIsOn(*second, "global_bypass"));

    // ...and its display refresh still runs: a restored size is applied by the refresh.
    setPluginState(*second, withStoredSize(*second, 700, 650));
    pumpMessageLoop(500);
    EXPECT_EQ(secondWindow->editor().getWidth(), 700);
    EXPECT_EQ(secondWindow->editor().getHeight(), 650);
}

TEST(HostedEditorDisplay, ASessionSavedWithTheEditorOpenKeepsItsSize)
{
    auto plugin = loadKestrun();
    ASSERT_NE(plugin, nullptr);
    juce::String error;
    auto window = EDITOR_WINDOW::open(*plugin, {1, 1}, error);
    ASSERT_NE(window, nullptr) << error;
    window->resize(700, 900);

    // Saved while the editor is still open, restored into a new instance.
    const auto state = getPluginState(*plugin);
    auto restored = loadKestrun();
    ASSERT_NE(restored, nullptr);
    setPluginState(*restored, state);
    auto reopened = EDITOR_WINDOW::open(*restored, {1, 1}, error);
    ASSERT_NE(reopened, nullptr) << error;
    EXPECT_EQ(reopened->editor().getBounds().withZeroOrigin(), juce::Rectangle<int>(700, 900));
}

// The host window learns of the plug-in window's new size from the display and answers later,
// from the message loop. Closed in between, the answer must find the window gone, not freed
// memory (an AddressSanitizer build reports a use after free otherwise).
TEST(HostedEditorDisplay, ClosingRightAfterAResizeLeavesNothingBehind)
{
    auto plugin = loadKestrun();
    ASSERT_NE(plugin, nullptr);
    juce::String error;
    for (int i = 0; i < 8; ++i)
    {
        auto window = EDITOR_WINDOW::open(*plugin, {1, 1}, error);
        ASSERT_NE(window, nullptr) << error;
        window->editor().setSize(700 + 20 * i, 640 + 10 * i);
        // The display's notices of the new size arrive; one round of the loop takes them, and
        // with them the window's answer is queued.
        juce::Thread::sleep(50);
        message_loop::runFor(0);
        window.reset();
    }
    pumpMessageLoop(100);
}

} // namespace
} // namespace kestrun::host::test
