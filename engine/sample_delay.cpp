/*
 * Delays each channel by a whole number of samples through its own ring, in place or between
 * buffers. It works in parts of at most maxPart samples, so a ring of maxDelay + maxPart slots is
 * enough. Each channel keeps its write position across calls, setDelay moves only the read point,
 * and reset() zeroes the rings and rewinds them.
 */
#include "engine/sample_delay.h"
#include <algorithm>
#include <cstring>

SAMPLE_DELAY::SAMPLE_DELAY(int maximumDelaySamples)
    : maxDelay(std::max(0, maximumDelaySamples)), ringSize(maxDelay + maxPart)
{
    for (auto& ring : rings)
        ring.assign((size_t)ringSize, 0.0f);
}

void SAMPLE_DELAY::setDelay(int samples)
{
    // A change takes effect at the next part, with no clearing of the ring, so the output jumps to
    // the samples at the new distance.
    delay = std::clamp(samples, 0, maxDelay);
}

void SAMPLE_DELAY::reset()
{
    for (int c = 0; c < maxChannels; ++c)
    {
        std::fill(rings[c].begin(), rings[c].end(), 0.0f);
        writePos[c] = 0;
    }
}

void SAMPLE_DELAY::process(int channel, const float* in, float* out, int n)
{
    if (channel < 0 || channel >= maxChannels)
        return;
    float* ring = rings[channel].data();
    int write = writePos[channel];
    for (int start = 0; start < n; start += maxPart)
    {
        const int part = std::min(maxPart, n - start);
        // The part goes in first, then the delayed part comes out: the ring holds delay + part
        // samples at least, so nothing read is overwritten, and out may be in.
        const int firstWrite = std::min(part, ringSize - write);
        std::memcpy(ring + write, in + start, sizeof(float) * (size_t)firstWrite);
        std::memcpy(ring, in + start + firstWrite, sizeof(float) * (size_t)(part - firstWrite));
        // With a ring of 100, write at 2 and delay 5 give read 97; with delay 0, read equals write
        // and the part comes out unchanged.
        int read = write - delay;
        if (read < 0)
            read += ringSize;
        const int firstRead = std::min(part, ringSize - read);
        std::memcpy(out + start, ring + read, sizeof(float) * (size_t)firstRead);
        std::memcpy(out + start + firstRead, ring, sizeof(float) * (size_t)(part - firstRead));
        write += part;
        if (write >= ringSize)
            write -= ringSize;
    }
    writePos[channel] = write;
}

void SAMPLE_DELAY::process(const juce::dsp::AudioBlock<float>& block)
{
    const int channels = std::min((int)block.getNumChannels(), maxChannels);
    const int n = (int)block.getNumSamples();
    for (int c = 0; c < channels; ++c)
    {
        float* x = block.getChannelPointer((size_t)c);
        // Channels past maxChannels are left untouched, and each call advances that channel's ring
        // by n samples.
        process(c, x, x, n);
    }
}
