/*
 * Measures and formats what a render produced: per-channel peak, RMS and non-finite counts, dBFS
 * text, a real-time speed figure, and a live progress line on stderr. measureChannel is the single
 * pass over samples; countNonFinite and levelLines build on it, and decibelsText formats its
 * linear results. ProgressLine keeps its own running sample count and timer, and clears its line
 * when it is destroyed.
 */
#include "render_report.h"

#include <cmath>
#include <iostream>

namespace kestrun::host
{

ChannelLevels measureChannel(const juce::AudioBuffer<float>& audio, int channel)
{
    // `channel` must be a valid channel index of `audio`. Example {0.5, NaN, -0.5}: nonFinite 1,
    // peak 0.5, RMS sqrt(0.5 / 2) = 0.5.
    ChannelLevels levels;
    const int length = audio.getNumSamples();
    const float* samples = audio.getReadPointer(channel);
    double sumOfSquares = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double s = samples[i];
        if (!std::isfinite(s))
        {
            ++levels.nonFinite;
            continue;
        }
        levels.peak = std::max(levels.peak, std::abs(s));
        sumOfSquares += s * s;
    }
    // RMS divides by the finite samples only, so NaNs neither count as silence nor poison the
    // mean; an all-NaN or empty channel gives 0.
    const auto finite = (double)(length - levels.nonFinite);
    levels.rms = finite > 0.0 ? std::sqrt(sumOfSquares / finite) : 0.0;
    return levels;
}

juce::int64 countNonFinite(const juce::AudioBuffer<float>& audio)
{
    juce::int64 count = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        count += measureChannel(audio, ch).nonFinite;
    return count;
}

juce::String decibelsText(double level)
{
    // Written as a negated comparison, so 0, negative levels and NaN all print "-inf".
    if (!(level > 0.0))
        return "-inf";
    const auto text = juce::String(20.0 * std::log10(level), 2);
    // A level just under full scale, such as 0.9999 (-0.00087 dB), rounds to "-0.00" and is shown
    // as "0.00".
    return text == "-0.00" ? juce::String("0.00") : text;
}

juce::StringArray levelLines(const juce::AudioBuffer<float>& audio)
{
    juce::StringArray lines;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto levels = measureChannel(audio, ch);
        lines.add("  ch " + juce::String(ch + 1) + "  peak " +
                  decibelsText(levels.peak).paddedLeft(' ', 7) + " dBFS  RMS " +
                  decibelsText(levels.rms).paddedLeft(' ', 7) + " dBFS");
    }
    return lines;
}

juce::String speedText(double audioSeconds, double wallSeconds)
{
    const auto speed =
        wallSeconds > 0.0 ? juce::String(audioSeconds / wallSeconds, 1) + "x" : juce::String("-");
    return juce::String(audioSeconds, 3) + " s of audio in " + juce::String(wallSeconds, 2) +
           " s: " + speed + " real time";
}

ProgressLine::ProgressLine(bool isShown, juce::int64 total, double rate)
    : shown(isShown && total > 0 && rate > 0.0), totalSamples(total), sampleRate(rate),
      lastPrint(juce::Time::getMillisecondCounter())
{
}

ProgressLine::~ProgressLine()
{
    // Overwrites the last progress text with 60 spaces and returns to the line start, so later
    // output begins on a clean line.
    if (printed)
        std::cerr << "\r" << juce::String::repeatedString(" ", 60) << "\r" << std::flush;
}

void ProgressLine::advance(int numSamples)
{
    // Counts even when hidden, so the total stays right if the display rules change mid-render.
    doneSamples += numSamples;
    if (!shown)
        return;
    constexpr juce::uint32 intervalMilliseconds = 250;
    const auto now = juce::Time::getMillisecondCounter();
    // The first line too waits for an interval: a render that quick needs none.
    if (now - lastPrint < intervalMilliseconds)
        return;
    lastPrint = now;
    printed = true;
    // Clamped so the tail rendered past the input never shows more than 100%. Example at 44100 Hz:
    // 555660 of 1323000 samples prints "42% (12.6 of 30.0 s of audio)".
    const auto done = std::min(doneSamples, totalSamples);
    std::cerr << "\rRendering: " << (int)(100 * done / totalSamples) << "% ("
              << juce::String((double)done / sampleRate, 1) << " of "
              << juce::String((double)totalSamples / sampleRate, 1) << " s of audio)" << std::flush;
}

} // namespace kestrun::host
