// The built Kestrun.vst3 as a VST3 host sees it: identity, buses, parameters, latency, state
// and rendering, all through JUCE's VST3PluginInstance.

#include "host_test_support.h"

#include <array>
#include <cstring>
#include <functional>
#include <optional>

namespace kestrun::host::test
{
namespace
{

// Every render and the latency report use this rate, and the expected latency of 4096 + 44 = 4140
// samples is checked at it.
constexpr double testRate = 44100.0;
constexpr int testBlock = 512;

// The host parameters, in host order. Host projects store these IDs (hashed), so any change
// here is a change to saved sessions.
struct ExpectedParameter
{
    // The name the host shows for the parameter; the same string, run through
    // hostIdForParameterId, gives the ID a host stores.
    const char* id;
    bool isBoolean;
    // Range and default in the parameter's real units; the normalised default checked below is
    // derived from these three.
    double minValue;
    double maxValue;
    double defaultValue;
};

// A switch: boolean, range 0 to 1, off by default.
constexpr ExpectedParameter onOff(const char* id)
{
    return {id, true, 0.0, 1.0, 0.0};
}
// A dry/wet amount: continuous, range 0 to 1, fully wet (1) by default.
constexpr ExpectedParameter dryWet(const char* id)
{
    return {id, false, 0.0, 1.0, 1.0};
}

// Order is checked index by index against the host's list, so an entry moved here must move in the
// plug-in too; global_bypass must stay first, since the host's bypass parameter is required at
// index 0.
constexpr std::array<ExpectedParameter, 25> expectedParameters{{
    onOff("global_bypass"),
    dryWet("global_dw"),
    onOff("mono"),
    onOff("switcher_midi"),
    onOff("input_mute"),
    {"input_vol", false, 0.0, 2.0, 1.0},
    onOff("output_mute"),
    {"output_vol", false, 0.0, 2.0, 1.0},
    dryWet("cv_phase_dw"),
    onOff("cv_phase_on"),
    dryWet("cv_freq_dw"),
    onOff("cv_freq_on"),
    dryWet("cv_corr_dw"),
    onOff("cv_corr_on"),
    dryWet("cv_dyna_dw"),
    onOff("cv_dyna_on"),
    dryWet("cv_shaper_dw"),
    onOff("cv_shaper_on"),
    dryWet("cv_lfo1_dw"),
    onOff("cv_lfo1_on"),
    dryWet("cv_lfo2_dw"),
    onOff("cv_lfo2_on"),
    onOff("recorder_on"),
    onOff("env_follower_on"),
    {"cutoff", false, -1.0, 1.0, 0.0},
}};

// Non-default values for a handful of parameters, so a state that merely resets to the
// defaults cannot pass for a restored one.
const juce::StringArray nonDefaultSettings{"global_dw=0.25", "input_vol=1.5", "mono=1",
                                           "output_vol=0.5", "cutoff=-0.5",   "cv_dyna_on=1"};

// Seeded stereo noise (seed 7, 4096 samples by default) rendered with the given assignments
// applied, so the host's parameter changes pass through processing before a caller reads the state
// back.
RenderResult renderNoise(juce::AudioPluginInstance& plugin, const juce::StringArray& assignments,
                         int samples = 4096)
{
    RenderSettings settings;
    settings.sampleRate = testRate;
    settings.blockSize = testBlock;
    settings.parameters = settingsFor(plugin, assignments);
    return render(plugin, makeNoise(2, samples, 7), nullptr, settings);
}

// Equal sizes and, when not empty, equal contents, so two empty blocks count as the same without a
// content comparison.
bool sameBytes(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || a == b);
}

TEST(HostedKestrun, IdentityAndBuses)
{
    auto plugin = loadKestrun();
    ASSERT_NE(plugin, nullptr);

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ(description.name, "Kestrun");
    EXPECT_EQ(description.manufacturerName, "ZR61");
    EXPECT_EQ(description.version, "1.1.04");

    struct ExpectedBus
    {
        bool isInput;
        const char* name;
    };
    // The host must see exactly these three buses in this order, each of them stereo.
    constexpr std::array<ExpectedBus, 3> expectedBuses{
        {{true, "Input"}, {true, "Sidechain"}, {false, "Output"}}};

    const auto buses = describeBuses(*plugin);
    ASSERT_EQ(buses.size(), expectedBuses.size());
    for (size_t i = 0; i < buses.size(); ++i)
    {
        SCOPED_TRACE(expectedBuses[i].name);
        EXPECT_EQ(buses[i].isInput, expectedBuses[i].isInput);
        EXPECT_EQ(buses[i].name, expectedBuses[i].name);
        EXPECT_EQ(buses[i].channels, 2);
    }

    // The side-chain can be switched on and off through the layout, as hosts do.
    juce::String error;
    // Enabling the side-chain adds its two channels to the main input's two: 2 + 2 = 4; disabling
    // it brings the total back to 2.
    EXPECT_TRUE(setSidechainEnabled(*plugin, true, error)) << error;
    EXPECT_TRUE(plugin->getBus(true, 1)->isEnabled());
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 4);
    EXPECT_TRUE(setSidechainEnabled(*plugin, false, error)) << error;
    EXPECT_FALSE(plugin->getBus(true, 1)->isEnabled());
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 2);
}

TEST(HostedKestrun, ParametersInHostOrder)
{
    auto plugin = loadKestrun();
    ASSERT_NE(plugin, nullptr);

    // Parameters as the host lists them, so index i here is host index i.
    const auto parameters = describeParameters(*plugin);
    ASSERT_EQ(parameters.size(), expectedParameters.size())
        << "the host must see exactly the plug-in's own parameters, with no wrapper extras";

    for (size_t i = 0; i < expectedParameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        const auto& actual = parameters[i];
        SCOPED_TRACE(expected.id);

        EXPECT_EQ(actual.index, (int)i);
        EXPECT_EQ(actual.name, expected.id);
        // The host ID is derived from the string ID alone, so renaming a parameter changes what
        // saved sessions refer to.
        EXPECT_EQ(actual.hostId, hostIdForParameterId(expected.id));
        // Looking a parameter up by ID must give the very object at the same host index, not a
        // copy or a wrapper.
        EXPECT_EQ(findParameter(*plugin, expected.id), plugin->getParameters()[(int)i]);
        EXPECT_TRUE(actual.automatable);
        EXPECT_EQ(actual.isBoolean, expected.isBoolean);

        // The range and default come from the plug-in's printed values (two decimals), so
        // they match these round numbers exactly.
        EXPECT_DOUBLE_EQ(actual.minValue, expected.minValue);
        EXPECT_DOUBLE_EQ(actual.maxValue, expected.maxValue);
        EXPECT_DOUBLE_EQ(actual.defaultValue, expected.defaultValue);
        // The normalised default is (default - min) / (max - min): input_vol gives (1 - 0) / 2 =
        // 0.5, cutoff gives (0 + 1) / 2 = 0.5, each dry/wet gives 1.
        EXPECT_NEAR(actual.defaultNormalised,
                    (expected.defaultValue - expected.minValue) /
                        (expected.maxValue - expected.minValue),
                    1.0e-6);
    }

    // The plug-in names its own bypass, so JUCE's wrapper adds no 26th one.
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    // The bypass parameter must be the plug-in's own first parameter rather than one JUCE's
    // wrapper appends.
    EXPECT_EQ(bypass, plugin->getParameters()[0]);
    EXPECT_EQ(bypass->getName(128), "global_bypass");
}

TEST(HostedKestrun, RealValuesConvertThroughTheParameterRanges)
{
    auto plugin = loadKestrun();
    ASSERT_NE(plugin, nullptr);

    struct Case
    {
        const char* assignment;
        std::optional<float> normalised; // nullopt: must be refused
    };
    // Accepted values map linearly onto the range: cutoff=0.5 gives (0.5 + 1) / 2 = 0.75 and
    // input_vol=0.5 gives 0.5 / 2 = 0.25; the refused ones are out of range (2.5 > 2), not a
    // number, a fraction for a switch, an unknown ID and an assignment with no value.
    const std::array<Case, 12> cases{{
        {"cutoff=-1", 0.0f},
        {"cutoff=0", 0.5f},
        {"cutoff=0.5", 0.75f},
        {"input_vol=2", 1.0f},
        {"input_vol=0.5", 0.25f},
        {"mono=on", 1.0f},
        {"global_bypass=0", 0.0f},
        {"input_vol=2.5", std::nullopt},
        {"cutoff=abc", std::nullopt},
        {"mono=0.7", std::nullopt},
        {"no_such_id=1", std::nullopt},
        {"global_dw", std::nullopt},
    }};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.assignment);
        juce::String error;
        const auto setting = parseParameterSetting(*plugin, c.assignment, error);
        // A mismatch stops the loop here, since the value check below needs a setting; a refusal
        // must also come with a reason in `error`.
        ASSERT_EQ(setting.has_value(), c.normalised.has_value()) << error;
        if (setting)
            EXPECT_NEAR(setting->normalised, *c.normalised, 1.0e-6);
        else
            EXPECT_TRUE(error.isNotEmpty());
    }
}

TEST(HostedKestrun, ReportsItsLatencyOnceTheMessageLoopRuns)
{
    auto plugin = loadKestrun();
    ASSERT_NE(plugin, nullptr);

    // The whole latency, look-ahead included, reaches the host before the first block.
    const auto summary = describePlugin(*plugin, testRate, testBlock);
    // 4096 + 44 = 4140, the same figure the render test expects as result.latencySamples.
    EXPECT_EQ(summary.latencyAfterPrepare, 4096 + 44);
    EXPECT_EQ(summary.latencyAfterFirstBlock, 4096 + 44);
}

TEST(HostedKestrun, StateRestoresIntoAFreshInstanceByteForByte)
{
    // An untouched instance serves as the baseline that shows the source's state really moved away
    // from the defaults.
    auto defaults = loadKestrun();
    auto source = loadKestrun();
    ASSERT_TRUE(defaults && source);

    ASSERT_TRUE(renderNoise(*source, nonDefaultSettings).error.isEmpty());
    const auto saved = getPluginState(*source);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_FALSE(sameBytes(saved, getPluginState(*defaults)))
        << "parameter changes made by the host never reached the saved state";

    juce::MemoryBlock hostBlob;
    // The host-level blob is kept alongside the plug-in's own bytes, so both formats are checked
    // as restore input.
    source->getStateInformation(hostBlob);
    // Both files exist only for this test; each TemporaryFile removes its file when it goes out of
    // scope.
    const juce::TemporaryFile savedFile, hostBlobFile;
    ASSERT_TRUE(savedFile.getFile().replaceWithData(saved.getData(), saved.getSize()));
    ASSERT_TRUE(hostBlobFile.getFile().replaceWithData(hostBlob.getData(), hostBlob.getSize()));

    // Every way a state comes back: the plug-in's own bytes, the blob a DAW session stores,
    // and either one from a file as kestrun_host --state reads it.
    using Restore = std::function<void(juce::AudioPluginInstance&)>;
    struct Route
    {
        const char* name;
        Restore restore;
    };
    const std::array<Route, 4> routes{{
        {"plug-in bytes", [&](auto& p) { setPluginState(p, saved); }},
        {"host blob",
         [&](auto& p) { p.setStateInformation(hostBlob.getData(), (int)hostBlob.getSize()); }},
        {"plug-in bytes file",
         [&](auto& p)
         {
             juce::String error;
             EXPECT_TRUE(loadStateFile(p, savedFile.getFile(), error)) << error;
         }},
        {"host blob file",
         [&](auto& p)
         {
             juce::String error;
             EXPECT_TRUE(loadStateFile(p, hostBlobFile.getFile(), error)) << error;
         }},
    }};

    for (const auto& route : routes)
    {
        SCOPED_TRACE(route.name);
        // A fresh instance per route, so no route can pass on state left behind by the one before
        // it.
        auto restored = loadKestrun();
        ASSERT_NE(restored, nullptr);
        route.restore(*restored);
        // Every route must reproduce the plug-in's own bytes exactly, whichever format it started
        // from.
        EXPECT_TRUE(sameBytes(getPluginState(*restored), saved));
    }
}

TEST(HostedKestrun, DamagedStateChangesNothing)
{
    auto plugin = loadKestrun();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(renderNoise(*plugin, nonDefaultSettings).error.isEmpty());
    const auto before = getPluginState(*plugin);
    // A state of more than 16 bytes keeps the half-length and one-byte-short copies below both
    // truncated and non-empty.
    ASSERT_GT(before.getSize(), 16u);

    // A fixed seed keeps the random blob, and the header-plus-junk one built from it, the same on
    // every run.
    juce::Random random(11);
    juce::MemoryBlock noise(4000);
    random.fillBitsRandomly(noise.getData(), noise.getSize());

    juce::MemoryBlock binaryXmlWithJunk;
    {
        // JUCE's binary XML header ("VC2!" and a length) followed by bytes that are not XML.
        juce::MemoryOutputStream out(binaryXmlWithJunk, false);
        out.writeInt(0x21324356);
        out.writeInt(200);
        // The 200 bytes written match the length stated just before them, so only the content is
        // wrong, not the framing.
        out.write(noise.getData(), 200);
    }

    auto text = [](const char* s) { return juce::MemoryBlock(s, std::strlen(s)); };
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };
    const std::array<Case, 7> cases{{
        {"random bytes", noise},
        {"first half of a good state", juce::MemoryBlock(before.getData(), before.getSize() / 2)},
        {"good state less its last byte",
         juce::MemoryBlock(before.getData(), before.getSize() - 1)},
        {"binary XML header and junk", binaryXmlWithJunk},
        {"XML with another root", text("<SOMETHING_ELSE version=\"1\"/>")},
        {"plain text", text("not a state")},
        {"one byte", text("x")},
    }};

    // All cases go to the same instance in turn, so each must leave the state exactly as it was
    // before any damaged load.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setPluginState(*plugin, c.blob);
        EXPECT_TRUE(sameBytes(getPluginState(*plugin), before));
    }

    // After all the damaged loads the processor must still render, with default settings, to
    // finite samples.
    const auto after = renderNoise(*plugin, {});
    EXPECT_TRUE(after.error.isEmpty()) << after.error;
    EXPECT_TRUE(allFinite(after.output));
}

TEST(HostedKestrun, RendersFiniteAudioOfTheRightLength)
{
    struct Case
    {
        const char* name;
        int blockSize;
        bool sidechain;
        bool compensateLatency;
        int inputChannels;
    };
    constexpr std::array<Case, 4> cases{{
        {"block 512, latency removed", 512, false, true, 2},
        {"odd block 100, latency kept", 100, false, false, 2},
        {"block 4096 with side-chain", 4096, true, true, 2},
        {"mono input, block 64", 64, false, true, 1},
    }};

    // With compensation the output is expected to be exactly this long; without it the latency is
    // added on top.
    constexpr int inputLength = 11025; // 0.25 s: shorter than the latency plus a few blocks
    const auto input2 = makeNoise(2, inputLength, 3);
    // Mono, so the side-chain case also feeds a channel count that differs from the main input.
    const auto sidechain = makeNoise(1, inputLength / 2, 5); // shorter: padded with silence

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto plugin = loadKestrun();
        ASSERT_NE(plugin, nullptr);

        // The first inputChannels channels of the shared stereo noise, so the mono case is the
        // left channel alone.
        juce::AudioBuffer<float> input(c.inputChannels, inputLength);
        for (int ch = 0; ch < c.inputChannels; ++ch)
            input.copyFrom(ch, 0, input2, ch, 0, inputLength);

        RenderSettings settings;
        settings.sampleRate = testRate;
        settings.blockSize = c.blockSize;
        settings.compensateLatency = c.compensateLatency;
        const auto result = render(*plugin, input, c.sidechain ? &sidechain : nullptr, settings);

        ASSERT_TRUE(result.error.isEmpty()) << result.error;
        // The reported latency does not depend on block size, side-chain or channel count.
        EXPECT_EQ(result.latencySamples, 4140);
        EXPECT_EQ(result.output.getNumChannels(), 2);
        // Worked lengths: with compensation 11025 samples, without it 11025 + 4140 = 15165.
        EXPECT_EQ(result.output.getNumSamples(),
                  inputLength + (c.compensateLatency ? 0 : result.latencySamples));
        EXPECT_TRUE(allFinite(result.output));
        // Finite output alone would also pass for silence, so some signal must come out as well.
        EXPECT_GT(result.output.getMagnitude(0, result.output.getNumSamples()), 0.0f)
            << "nothing came out";
    }
}

} // namespace
} // namespace kestrun::host::test

namespace kestrun::host::test
{
// The whole chain as a host hears it: bypass (stereo) gives back the input, aligned by the
// reported latency; output mute is silent; blocks above the engine's 4096 are processed whole.
TEST(HostedKestrun, BypassNullsMuteSilencesAndLongBlocksPass)
{
    struct Case
    {
        const char* name;
        juce::StringArray assignments;
        int blockSize;
        // True compares each output sample with the input; false compares it with zero.
        bool expectInput; // else expect silence
    };
    const std::array<Case, 3> cases{{
        {"bypass, stereo", {"global_bypass=1", "mono=0"}, 512, true},
        {"bypass, blocks of 8192", {"global_bypass=1", "mono=0"}, 8192, true},
        {"output muted", {"output_mute=1"}, 512, false},
    }};
    // 20000 samples exceed the 4140-sample latency and two blocks of 8192, so that case also runs
    // a final partial block.
    const auto input = makeNoise(2, 20000, 21);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto plugin = loadKestrun();
        ASSERT_NE(plugin, nullptr);
        RenderSettings settings;
        settings.sampleRate = testRate;
        settings.blockSize = c.blockSize;
        settings.parameters = settingsFor(*plugin, c.assignments);
        const auto result = render(*plugin, input, nullptr, settings);
        ASSERT_TRUE(result.error.isEmpty()) << result.error;
        // The output is as long as the input, with the delay removed, so sample i lines up with
        // input sample i in the loop below.
        ASSERT_EQ(result.output.getNumSamples(), input.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
        {
            float worst = 0.0f;
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // Only channels 0 and 1 are compared; both the input and the output buses are
                // stereo.
                const float expected = c.expectInput ? input.getSample(ch, i) : 0.0f;
                worst = std::max(worst, std::abs(result.output.getSample(ch, i) - expected));
            }
            // Bypass passes the delayed dry signal untouched: only float rounding may remain.
            EXPECT_LT(worst, 1e-5f) << "channel " << ch;
        }
    }
}
} // namespace kestrun::host::test
