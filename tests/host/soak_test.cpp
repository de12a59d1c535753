// The seeded soak run through the built bundle (soak_run.h). CTest runs it for a few seconds with
// a fixed seed; tools/soak.sh runs it for minutes through KESTRUN_SOAK_MINUTES and
// KESTRUN_SOAK_SEED and prints its figures.

#include "host_test_support.h"
#include "soak_run.h"

#include <cstdlib>
#include <iostream>

namespace kestrun::host::test::soak
{
namespace
{

TEST(HostedSoak, SeededRunStaysFiniteAllocationFreeAndQuiet)
{
    SoakOptions options;
    options.seed = (juce::int64)numberFromEnvironment("KESTRUN_SOAK_SEED", 20240611.0);
    options.wallSeconds = 60.0 * numberFromEnvironment("KESTRUN_SOAK_MINUTES", 5.0 / 60.0);
    options.progress = [](const juce::String& line) { std::cout << "  " << line << std::endl; };

    const auto figures = runSoak(options);
    std::cout << figures.describe() << std::flush;

    const auto notes = figures.faultNotes.joinIntoString("\n");
    EXPECT_EQ(figures.nonFiniteSamples, 0) << notes;
    EXPECT_EQ(figures.unexpectedAllocationBlocks, 0) << notes;
    EXPECT_EQ(figures.assertions, 0) << notes;
    EXPECT_EQ(figures.lostSwitches, 0) << notes;

    // The run did what it stands for: every module in focus processed audio, slots switched
    // by MIDI, and the message thread saved and restored while the blocks ran.
    for (int focus = 0; focus < focusCount; ++focus)
        EXPECT_GT(figures.audioSecondsByFocus[(size_t)focus], 0.0) << focusName(focus);
    EXPECT_GT(figures.slotLoads.size(), 0u);
    EXPECT_GT(figures.saves, figures.segments);
    EXPECT_GT(figures.restores, 0);
}

} // namespace
} // namespace kestrun::host::test::soak
