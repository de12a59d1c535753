// Host blocks of any size give the same output: blocks above the engine's 4096 samples are
// split into chunks, and every chunk takes up the transport, the clocks and the modulation
// sources where the one before left off.

#include "host_test_support.h"

#include <array>
#include <vector>

namespace kestrun::host::test
{
namespace
{

constexpr double rate = 44100.0;
constexpr int length = 44100; // four cycles of the first LFO at 120 bpm

RenderResult renderChain(const std::vector<int>& blockSizes)
{
    auto plugin = loadKestrun();
    if (plugin == nullptr)
        return {};
    editPluginState(*plugin, routeEveryModulationSource);
    RenderSettings settings;
    settings.sampleRate = rate;
    settings.blockSizes = blockSizes;
    return render(*plugin, makeNoise(2, length, 31), nullptr, settings);
}

// RMS of the loudest and the quietest 1024-sample stretch of channel 0.
std::pair<float, float> loudestAndQuietest(const juce::AudioBuffer<float>& audio)
{
    float loudest = 0.0f, quietest = 1.0e9f;
    for (int start = 0; start + 1024 <= audio.getNumSamples(); start += 1024)
    {
        const float rms = audio.getRMSLevel(0, start, 1024);
        loudest = std::max(loudest, rms);
        quietest = std::min(quietest, rms);
    }
    return {loudest, quietest};
}

TEST(HostedChain, SameOutputAtEveryBlockSize)
{
    const auto reference = renderChain({512});
    ASSERT_TRUE(reference.error.isEmpty()) << reference.error;
    ASSERT_EQ(reference.output.getNumSamples(), length);
    // The modulation really runs: LFO 1's shape holds Vol at 0 for part of each cycle.
    const auto [loudest, quietest] = loudestAndQuietest(reference.output);
    EXPECT_GT(loudest, 20.0f * quietest);

    struct Case
    {
        const char* name;
        std::vector<int> blockSizes;
    };
    const std::array<Case, 4> cases{{
        {"blocks of 1", {1}},
        {"blocks of 4096", {4096}},
        {"blocks of 8192", {8192}},
        {"odd sizes, some split", {8191, 1, 300, 4097, 17, 6000, 523, 12289}},
    }};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = renderChain(c.blockSizes);
        ASSERT_TRUE(result.error.isEmpty()) << result.error;
        ASSERT_EQ(result.output.getNumSamples(), length);
        EXPECT_TRUE(allFinite(result.output));
        // Every block size takes the same clock positions, only reached through the host's beat
        // position at other block starts: that rounding moves the last bits of the LFO phases,
        // some 1e-12 of a cycle. 1e-5 (-100 dBFS) leaves room for that and for float rounding
        // in the modules, and stays far below the half-amplitude jumps of a replayed transport.
        EXPECT_LT(maxAbsDifference(result.output, reference.output), 1.0e-5f);
    }
}

} // namespace
} // namespace kestrun::host::test
