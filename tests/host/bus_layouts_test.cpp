// The input layouts a DAW track may give the plug-in: a mono or stereo main input (a wider one
// read as its first two channels) with a mono, stereo or disabled side-chain, into a stereo or
// mono output. Processing reads only channels the host buffer has.

#include "host_test_support.h"

#include <array>
#include <optional>

namespace kestrun::host::test
{
namespace
{

using CS = juce::AudioChannelSet;

constexpr int length = 8192;

struct Layout
{
    const char* name;
    CS main, sidechain, output;
};

const std::array<Layout, 8> layouts{{
    {"mono in", CS::mono(), CS::disabled(), CS::stereo()},
    {"mono in, mono side-chain", CS::mono(), CS::mono(), CS::stereo()},
    {"mono in, stereo side-chain", CS::mono(), CS::stereo(), CS::stereo()},
    {"stereo in", CS::stereo(), CS::disabled(), CS::stereo()},
    {"stereo in, mono side-chain", CS::stereo(), CS::mono(), CS::stereo()},
    {"stereo in, stereo side-chain", CS::stereo(), CS::stereo(), CS::stereo()},
    {"mono in, mono out", CS::mono(), CS::disabled(), CS::mono()},
    {"LCR in, mono side-chain", CS::createLCR(), CS::mono(), CS::stereo()},
}};

// The output level follows the envelope of the side-chain when there is one, else of the main
// input: the follower, on Vol alone, hears the sum of the two channels of its pair.
void followTheSidechainOnVol(juce::XmlElement& root)
{
    setStateAttributes(root, "main/fft", {{"IS_MONO", "0"}});
    setStateAttributes(root, "main/curves/cv_lfo1", {{"IS_ON", "0"}});
    setStateAttributes(root, "main/env",
                       {{"IS_ON", "1"}, {"Audio_Src_CHOICE", "0"}, {"INVERTED", "0"}});
    setStateAttributes(root, "main/env/MODS",
                       {{"MODS.VOL.AFFECTS", "1"}, {"MODS.VOL.vmin", "0"}, {"MODS.VOL.vmax", "1"}});
}

// Noise whose level steps between loud and quiet every `period` samples.
juce::AudioBuffer<float> gatedNoise(int period, juce::int64 seed)
{
    auto noise = makeNoise(1, length, seed);
    for (int start = period; start < length; start += 2 * period)
        noise.applyGain(start, std::min(period, length - start), 0.05f);
    return noise;
}

std::unique_ptr<juce::AudioPluginInstance> loadWithLayout(const Layout& layout)
{
    auto plugin = loadKestrun();
    if (plugin == nullptr)
        return nullptr;
    auto buses = plugin->getBusesLayout();
    buses.inputBuses.getReference(0) = layout.main;
    buses.inputBuses.getReference(1) = layout.sidechain;
    buses.outputBuses.getReference(0) = layout.output;
    if (!plugin->setBusesLayout(buses) || plugin->getBusesLayout() != buses)
    {
        ADD_FAILURE() << "the plug-in refused the layout";
        return nullptr;
    }
    return plugin;
}

TEST(HostedLayouts, EveryTrackLayoutReadsItsOwnChannels)
{
    // One signal on every main channel, another on every side-chain channel (both mono buffers,
    // which the renderer copies into each channel of a bus), their levels stepping apart.
    const auto main = gatedNoise(1500, 41);
    const auto sidechain = gatedNoise(1100, 43);

    std::optional<juce::AudioBuffer<float>> heardWithSidechain, heardWithout;
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        const bool hasSidechain = !layout.sidechain.isDisabled();

        // Bypassed in stereo processing, every output channel carries the main input.
        auto plugin = loadWithLayout(layout);
        if (plugin == nullptr)
            continue;
        RenderSettings settings;
        settings.parameters = settingsFor(*plugin, {"global_bypass=1", "mono=0"});
        auto result = render(*plugin, main, hasSidechain ? &sidechain : nullptr, settings);
        ASSERT_TRUE(result.error.isEmpty()) << result.error;
        ASSERT_EQ(result.output.getNumChannels(), layout.output.size());
        for (int ch = 0; ch < result.output.getNumChannels(); ++ch)
        {
            juce::AudioBuffer<float> channel(result.output.getArrayOfWritePointers() + ch, 1,
                                             length);
            // Bypass passes the delayed input untouched: only float rounding may remain.
            EXPECT_LT(maxAbsDifference(channel, main), 1.0e-5f) << "output channel " << ch;
        }

        // The follower's envelope sets the level: a mono bus must feed both channels of its
        // pair, or the level would differ from a stereo bus's with one signal on both channels.
        plugin = loadWithLayout(layout);
        if (plugin == nullptr)
            continue;
        editPluginState(*plugin, followTheSidechainOnVol);
        result = render(*plugin, main, hasSidechain ? &sidechain : nullptr, {});
        ASSERT_TRUE(result.error.isEmpty()) << result.error;
        EXPECT_TRUE(allFinite(result.output));
        auto& heard = hasSidechain ? heardWithSidechain : heardWithout;
        if (!heard)
            heard = result.output;
        else
            EXPECT_LT(maxAbsDifference(result.output, *heard), 1.0e-6f)
                << "read its input otherwise than the first layout with this side-chain state";
    }

    // The level followed the side-chain when there was one, the main input otherwise.
    ASSERT_TRUE(heardWithSidechain && heardWithout);
    EXPECT_GT(maxAbsDifference(*heardWithSidechain, *heardWithout), 0.05f);
}

} // namespace
} // namespace kestrun::host::test
