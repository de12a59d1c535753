// The about panel: what it draws and where its button sits, and that a second check while one
// runs is refused with a word in the status line. With KESTRUN_SNAPSHOT_DIR set, the panel's
// picture is written there to be looked at.

#include "editor/update_check.h"
#include "support/editor_fixture.h"
#include "support/kit_pixels.h"
#include "tools/host/message_loop.h"

#include <cstdlib>

namespace
{
// Pixels in the area that differ from the panel's background: drawn text.
int inkIn(const juce::Image& image, juce::Rectangle<int> area)
{
    const auto background = image.getPixelAt(2, 2);
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink += image.getPixelAt(x, y) != background ? 1 : 0;
    return ink;
}
} // namespace

TEST_F(EditorTest, AboutPanelDrawsProductBuildAndNoticeAndHoldsTheButton)
{
    auto& about = editor().about;
    about.setVisible(true);
    const auto image = kit_pixels::paint(about);
    const int w = about.getWidth(), h = about.getHeight();
    EXPECT_GT(inkIn(image, {10, 5, 120, 25}), 50) << "the product line";
    EXPECT_GT(inkIn(image, {10, 45, 120, 40}), 50) << "the build lines";
    EXPECT_GT(inkIn(image, {0, h - 24, w / 3, 14}), 50) << "the notice at the bottom";
    EXPECT_EQ(
        about.updateButton.getBounds(),
        juce::Rectangle<float>(0.02f * (float)w, 0.8f * (float)h, 0.2f * (float)w, 0.1f * (float)h)
            .toNearestInt());
    if (const char* dir = std::getenv("KESTRUN_SNAPSHOT_DIR"))
    {
        juce::FileOutputStream out(juce::File(dir).getChildFile("about.png"));
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(
            about.createComponentSnapshot(about.getLocalBounds(), true, 1.0f), out);
    }
}

TEST_F(EditorTest, AboutButtonRefusesASecondCheckWhileOneRuns)
{
    // A server that accepts and never answers keeps the first check running.
    juce::StreamingSocket server;
    ASSERT_TRUE(server.createListener(0, "127.0.0.1"));
    ::setenv(update_check::serverVariable,
             ("http://127.0.0.1:" + juce::String(server.getBoundPort())).toRawUTF8(), 1);
    auto& about = editor().about;
    about.updateButton.triggerClick();
    message_loop::runFor(20);
    EXPECT_TRUE(editor().getStatusText().startsWith("Checking for updates at http://127.0.0.1"));
    about.updateButton.triggerClick();
    message_loop::runFor(20);
    EXPECT_EQ(editor().getStatusText(), "An update check is already running.");
    ::unsetenv(update_check::serverVariable);
    harness.close();
    harness.processor->updateCheck.reset();
}
