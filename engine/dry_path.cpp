#include "engine/dry_path.h"

void delayDryPath(SAMPLE_DELAY& delay, const juce::AudioBuffer<float>& in,
                  juce::AudioBuffer<float>& dry, int channels, int n, int delaySamples)
{
    delay.setDelay(delaySamples);
    // Every sample read below is written first: nothing to keep, and so no reason to reallocate
    // when mono is switched off.
    dry.setSize(channels, n, false, false, true);
    for (int c = 0; c < channels; ++c)
        delay.process(c, in.getReadPointer(c), dry.getWritePointer(c), n);
}
