#pragma once
// The noise the hosting tool plays: two channels of white noise at a quarter of full scale, the
// same samples for the same seed.

#include <juce_audio_basics/juce_audio_basics.h>

namespace kestrun::host
{

inline void fillNoise(juce::AudioBuffer<float>& noise, int length, juce::int64 seed)
{
    juce::Random random(seed);
    noise.setSize(2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            noise.setSample(ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
}

} // namespace kestrun::host
