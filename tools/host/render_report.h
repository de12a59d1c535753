#pragma once

// What a render did, in the figures kestrun_host prints after it: the level of every channel
// of the input and the output, the samples that are not finite, and how fast it ran.

#include <juce_audio_basics/juce_audio_basics.h>

namespace kestrun::host
{

struct ChannelLevels
{
    // Linear magnitudes over the channel's finite samples; 0 for silence.
    double peak = 0.0;
    double rms = 0.0;
    juce::int64 nonFinite = 0; // NaN or infinity, left out of peak and RMS
};

ChannelLevels measureChannel(const juce::AudioBuffer<float>& audio, int channel);

// Non-finite samples over every channel.
juce::int64 countNonFinite(const juce::AudioBuffer<float>& audio);

// A linear level in dBFS with two decimals, "-inf" for silence: "-6.02", "0.00", "-inf".
juce::String decibelsText(double level);

// One line per channel: "  ch 1  peak   -6.02 dBFS  RMS   -9.03 dBFS".
juce::StringArray levelLines(const juce::AudioBuffer<float>& audio);

// "3.000 s of audio in 0.42 s: 7.1x real time"; speed "-" when the time was too short to tell.
juce::String speedText(double audioSeconds, double wallSeconds);

// Prints "Rendering: 42% (12.6 of 30.0 s of audio)" over one terminal line on stderr, at most a
// few times a second, and clears the line when it goes. Silent unless `shown`. [audio] advance,
// called after each processed block.
class ProgressLine
{
  public:
    ProgressLine(bool shown, juce::int64 totalSamples, double sampleRate);
    ~ProgressLine();

    void advance(int numSamples);

  private:
    const bool shown;
    const juce::int64 totalSamples;
    const double sampleRate;
    juce::int64 doneSamples = 0;
    juce::uint32 lastPrint;
    bool printed = false;
};

} // namespace kestrun::host
