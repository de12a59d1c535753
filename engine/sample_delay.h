#pragma once
// A delay by a whole number of samples, for up to two channels: a plain ring, no interpolation.
// Output sample i is input sample i - delay (zeros before the first input), as a linearly
// interpolating delay line gives at a whole-sample delay, for a fraction of the work.

#include <juce_dsp/juce_dsp.h>
#include <vector>

class SAMPLE_DELAY
{
  public:
    static constexpr int maxChannels = 2;
    // Blocks longer than this are run in parts.
    static constexpr int maxPart = 4096;

    // Allocates the rings. [message]
    explicit SAMPLE_DELAY(int maximumDelaySamples);

    int getMaximumDelay() const { return maxDelay; }
    int getDelay() const { return delay; }
    // Clamped to 0..getMaximumDelay(). The history is kept: a new delay reads further back into
    // the same input. [audio]
    void setDelay(int samples);
    // Silence in every ring. [audio]
    void reset();

    // Delays n samples of one channel (0 or 1) from in to out, which may be the same. [audio]
    void process(int channel, const float* in, float* out, int n);
    // Delays the first maxChannels channels of the block in place. [audio]
    void process(const juce::dsp::AudioBlock<float>& block);

  private:
    const int maxDelay;
    const int ringSize;
    int delay = 0;
    int writePos[maxChannels] = {};
    std::vector<float> rings[maxChannels];
};
