// The seeded editor soak through the built bundle (editor_soak_run.h), on a virtual display.
// CTest runs it for about twenty seconds with a fixed seed; tools/editor_soak.sh runs it for
// minutes through KESTRUN_SOAK_MINUTES and KESTRUN_SOAK_SEED and prints its figures.

#include "editor_soak_run.h"
#include "host_test_support.h"
#include "x_input.h"

#include <iostream>

namespace kestrun::host::test::editor_soak
{
namespace
{

TEST(EditorSoakDisplay, SeededInputLeavesTheLoopFreeTheOutputFiniteAndTheStateStable)
{
    std::string why;
    if (!x_input::available(why))
        GTEST_SKIP() << why;

    EditorSoakOptions options;
    options.seed = (juce::int64)numberFromEnvironment("KESTRUN_SOAK_SEED", 20240612.0);
    options.wallSeconds = 60.0 * numberFromEnvironment("KESTRUN_SOAK_MINUTES", 20.0 / 60.0);
    options.progress = [](const juce::String& line) { std::cout << "  " << line << std::endl; };

    const auto figures = runEditorSoak(options);
    std::cout << figures.describe() << std::flush;

    // Each fault's step and the actions before it are in the figures above.
    EXPECT_EQ(figures.holds, 0) << "the host's message thread was held";
    EXPECT_FALSE(figures.stuck);
    EXPECT_EQ(figures.nonFiniteSamples, 0);
    EXPECT_EQ(figures.assertions, 0);
    EXPECT_EQ(figures.stateMismatches, 0) << "a saved state did not reload to the same bytes";
    EXPECT_EQ(figures.editorFailures, 0);

    // The run did what it stands for: every kind of action was sent, the audio played
    // throughout, and the editor was opened again at least once.
    for (int kind = 0; kind < actionKindCount; ++kind)
        EXPECT_GT(figures.actions[(size_t)kind], 0) << actionName(kind);
    EXPECT_GT(figures.audioSeconds, 0.0);
    EXPECT_GE(figures.editorOpens, 2);
    EXPECT_GT(figures.roundTrips, 0);
}

} // namespace
} // namespace kestrun::host::test::editor_soak
