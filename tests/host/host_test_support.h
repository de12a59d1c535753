#pragma once

#include "plugin_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <utility>

namespace kestrun::host::test
{

inline juce::File fileFromEnvironment(const char* variable, const char* builtIn)
{
    const char* fromEnvironment = std::getenv(variable);
    return juce::File(
        juce::String::fromUTF8(fromEnvironment != nullptr ? fromEnvironment : builtIn));
}

inline juce::File bundlePath()
{
    return fileFromEnvironment("KESTRUN_VST3_BUNDLE", KESTRUN_TEST_VST3_BUNDLE);
}

inline juce::File hostToolPath()
{
    return fileFromEnvironment("KESTRUN_HOST_TOOL", KESTRUN_TEST_HOST_TOOL);
}

// A number from the environment (the soaks' length and seed), or `fallback` when unset; fails the
// test when it is set to something else.
inline double numberFromEnvironment(const char* variable, double fallback)
{
    const char* text = std::getenv(variable);
    if (text == nullptr)
        return fallback;
    const auto value = parseNumber(text);
    EXPECT_TRUE(value.has_value()) << variable << "='" << text << "' is not a number";
    return value.value_or(fallback);
}

// A fresh hosted instance of the built bundle; fails the test (and returns null) if it does
// not load. Heap-only: the processor behind it is far too big for a stack.
inline std::unique_ptr<juce::AudioPluginInstance> loadKestrun()
{
    juce::String error;
    auto plugin = loadBundle(bundlePath(), error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// White noise at -12 dBFS peak with a fixed seed.
inline juce::AudioBuffer<float> makeNoise(int channels, int samples, juce::int64 seed)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> noise(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            noise.setSample(ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    return noise;
}

inline bool allFinite(const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(audio.getSample(ch, i)))
                return false;
    return true;
}

inline std::vector<ParameterSetting> settingsFor(juce::AudioPluginInstance& plugin,
                                                 const juce::StringArray& assignments)
{
    std::vector<ParameterSetting> settings;
    for (const auto& assignment : assignments)
    {
        juce::String error;
        const auto setting = parseParameterSetting(plugin, assignment, error);
        EXPECT_TRUE(setting.has_value()) << error;
        if (setting)
            settings.push_back(*setting);
    }
    return settings;
}

// The element at a '/'-separated path below `root` ("main/lfos/lfo_0/MODS"); null if absent.
inline juce::XmlElement* stateNode(juce::XmlElement& root, const juce::String& path)
{
    auto* node = &root;
    for (const auto& name : juce::StringArray::fromTokens(path, "/", ""))
        if (node != nullptr)
            node = node->getChildByName(name);
    return node;
}

// Loads the plug-in's own state back after `edit` has changed its XML, as a host restore does:
// the way to reach settings that are not host parameters (routes, modes, curves).
inline void editPluginState(juce::AudioPluginInstance& plugin,
                            const std::function<void(juce::XmlElement& root)>& edit)
{
    const auto bytes = getPluginState(plugin);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(bytes.getData(), (int)bytes.getSize());
    ASSERT_NE(xml, nullptr) << "the plug-in's state is not XML";
    edit(*xml);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary(*xml, edited);
    setPluginState(plugin, edited);
}

// Sets attributes of the element at `path`, failing the test when the element is missing.
inline void
setStateAttributes(juce::XmlElement& root, const juce::String& path,
                   std::initializer_list<std::pair<const char*, juce::String>> attributes)
{
    auto* node = stateNode(root, path);
    ASSERT_NE(node, nullptr) << "no " << path << " in the state";
    for (const auto& [key, value] : attributes)
        node->setAttribute(key, value);
}

// The whole chain in stereo, with the spectral engine, the dynamics and the shaper on, and every
// modulation source routed to a destination that is evaluated per sample: LFO 1 and the envelope
// follower on Vol, LFO 2 on Shaper, the recorder on Drive.
inline void routeEveryModulationSource(juce::XmlElement& root)
{
    setStateAttributes(root, "main/fft", {{"IS_MONO", "0"}});
    for (auto* point : stateNode(root, "main/curves/cv_phase")->getChildIterator())
        point->setAttribute("Y", 0.7);
    for (const char* curve : {"cv_phase", "cv_dyna", "cv_shaper", "cv_lfo1", "cv_lfo2"})
        setStateAttributes(root, juce::String("main/curves/") + curve, {{"IS_ON", "1"}});

    setStateAttributes(root, "main/lfos/lfo_0", {{"SYNC_CHOICE", "8"}}); // 1/8
    setStateAttributes(root, "main/lfos/lfo_1", {{"SYNC_CHOICE", "6"}}); // 1/16
    setStateAttributes(
        root, "main/lfos/lfo_1/MODS",
        {{"MODS.SHAPER.AFFECTS", "1"}, {"MODS.SHAPER.vmin", "0"}, {"MODS.SHAPER.vmax", "1"}});

    // A rising ramp over two beats.
    std::array<float, 64> ramp{};
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float)i / (float)(ramp.size() - 1);
    const juce::MemoryBlock rampBytes(ramp.data(), sizeof(ramp));
    setStateAttributes(root, "main/recorder",
                       {{"IS_ON", "1"},
                        {"SYNC_CHOICE", "12"},
                        {"DATAS_SIZE", juce::String((int)ramp.size())},
                        {"DATAS", rampBytes.toBase64Encoding()}});
    setStateAttributes(
        root, "main/recorder/MODS",
        {{"MODS.DRIVE.AFFECTS", "1"}, {"MODS.DRIVE.vmin", "0"}, {"MODS.DRIVE.vmax", "1"}});

    setStateAttributes(root, "main/env", {{"IS_ON", "1"}});
    setStateAttributes(
        root, "main/env/MODS",
        {{"MODS.VOL.AFFECTS", "1"}, {"MODS.VOL.vmin", "-0.5"}, {"MODS.VOL.vmax", "0"}});
}

inline float maxAbsDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < std::min(a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < std::min(a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max(worst, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
    return worst;
}

} // namespace kestrun::host::test
