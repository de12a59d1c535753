#pragma once

#include "plugin_host.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace kestrun::host::test
