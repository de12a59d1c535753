// What one VST3 process() call through the built bundle allocates, counted the way plug-in
// validators count: this binary replaces the global allocation functions, and each block's
// count on the audio thread brackets exactly the host's processBlock, which calls process().

#include "host_test_support.h"
#include "support/alloc_counter.h"

#include <array>
#include <cmath>

namespace kestrun::host::test
{
namespace
{

// Every module on besides the modulated chain: the IIR shifter, the correlator with its Haas
// delay and balance, and the shaper oversampled.
void everyModuleOn(juce::XmlElement& root)
{
    routeEveryModulationSource(root);
    setStateAttributes(root, "main/curves/cv_corr", {{"IS_ON", "1"}});
    setStateAttributes(root, "main/curves/cv_mag", {{"IS_ON", "1"}});
    setStateAttributes(root, "main/tap", {{"IS_ON", "1"}, {"EVEN_IF_SPECTRAL_OFF", "1"}});
    setStateAttributes(root, "main/corro", {{"USE_HAAS", "1"}, {"PAN", "0.3"}});
    setStateAttributes(root, "main/shaper", {{"ovr_factor", "1"}});
    setStateAttributes(root, "main/phase", {{"octaver_on", "1"}});
}

// With "Minimum Latency" and the magnitude curve off, the latency changes whenever the phase and
// correlation curves (switched together below) go off or on.
void latencyFollowsTheSpectralCurves(juce::XmlElement& root)
{
    everyModuleOn(root);
    root.setAttribute("REMOVE_LATENCY", 1);
    setStateAttributes(root, "main/curves/cv_mag", {{"IS_ON", "0"}});
}

// Host automation, a new value on every block: levels, dry/wet amounts and the cutoff glide, and
// switches, one every third block: curves, and mono processing, which re-prepares the engine
// inside the block. Lanes of the same parity switch together.
struct Automation
{
    struct Lane
    {
        const char* id;
        bool isSwitch;
    };
    static constexpr std::array<Lane, 13> lanes{{
        {"global_dw", false},
        {"input_vol", false},
        {"output_vol", false},
        {"cutoff", false},
        {"cv_phase_dw", false},
        {"cv_freq_dw", false},
        {"cv_shaper_dw", false},
        {"cv_dyna_on", true},
        {"cv_shaper_on", true},
        {"cv_corr_on", true},
        {"cv_lfo2_on", true},
        {"cv_phase_on", true},
        {"mono", true},
    }};

    explicit Automation(juce::AudioPluginInstance& plugin)
    {
        for (size_t i = 0; i < lanes.size(); ++i)
        {
            parameters[i] = findParameter(plugin, lanes[i].id);
            EXPECT_NE(parameters[i], nullptr) << lanes[i].id;
        }
    }

    void apply(int block) const // [audio]
    {
        for (size_t i = 0; i < lanes.size(); ++i)
        {
            if (parameters[i] == nullptr)
                continue;
            const float phase = 0.37f * (float)block + (float)i;
            const float value = lanes[i].isSwitch ? (float)((block / 3 + (int)i) % 2)
                                                  : 0.5f + 0.45f * std::sin(phase);
            parameters[i]->setValue(value);
        }
    }

    std::array<juce::AudioProcessorParameter*, lanes.size()> parameters{};
};

// A new thread starts at 0 (thread ids may be reused; thread-locals start afresh).
thread_local int blocksOnThisThread = 0;

TEST(HostedAllocations, NoneAcrossProcessAfterTheFirstBlock)
{
    struct Case
    {
        const char* name;
        int blockSize;
        bool sidechain;
        void (*state)(juce::XmlElement&);
    };
    const std::array<Case, 6> cases{{
        {"blocks of 64 with side-chain", 64, true, everyModuleOn},
        {"blocks of 512", 512, false, everyModuleOn},
        {"blocks of 1000 with side-chain", 1000, true, everyModuleOn},
        {"blocks of 4096 with side-chain", 4096, true, everyModuleOn},
        {"blocks of 8192 (split) with side-chain", 8192, true, everyModuleOn},
        {"blocks of 256, the latency changing", 256, true, latencyFollowsTheSpectralCurves},
    }};
    const auto input = makeNoise(2, 6 * 8192, 51);
    const auto sidechain = makeNoise(2, 6 * 8192, 53);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto plugin = loadKestrun();
        ASSERT_NE(plugin, nullptr);
        editPluginState(*plugin, c.state);
        const Automation automation(*plugin);

        struct Count
        {
            std::size_t allocations = 0, frees = 0;
            int blocks = 0, firstBlockWith = -1;
        } count;
        RenderSettings settings;
        settings.blockSize = c.blockSize;
        settings.beforeBlock = [&](int block, int)
        {
            automation.apply(block);
            alloc_counter::start();
        };
        settings.afterBlock = [&](int block, int)
        {
            const auto allocations = alloc_counter::stop();
            const auto frees = alloc_counter::frees();
            // The first block on each audio thread is not counted: it settles the latency with
            // the host, and the first touch of the plug-in's thread-local storage from a thread
            // makes glibc allocate that thread's copy.
            if (blocksOnThisThread++ == 0)
                return;
            ++count.blocks;
            count.allocations += allocations;
            count.frees += frees;
            if (allocations + frees > 0 && count.firstBlockWith < 0)
                count.firstBlockWith = block;
        };
        const auto result = render(*plugin, input, c.sidechain ? &sidechain : nullptr, settings);
        ASSERT_TRUE(result.error.isEmpty()) << result.error;
        EXPECT_TRUE(allFinite(result.output));
        EXPECT_GT(count.blocks, 3);
        EXPECT_EQ(count.allocations, 0u)
            << "over " << count.blocks << " blocks, first in block " << count.firstBlockWith;
        EXPECT_EQ(count.frees, 0u) << "over " << count.blocks << " blocks";
    }
}

} // namespace
} // namespace kestrun::host::test
