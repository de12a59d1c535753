#pragma once
// A host transport for tests: playing or stopped, a tempo, and a position that advances with
// every rendered block. Without one, tempo-synced parts never run.

#include <juce_audio_basics/juce_audio_basics.h>
#include <cstdint>

struct PlayHeadStub : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setTimeInSamples(timeInSamples);
        return info;
    }

    // Moves the position on by n samples, as a playing host does between blocks.
    void advance(int n)
    {
        if (!playing)
            return;
        timeInSamples += n;
        ppq += (double)n / sampleRate * bpm / 60.0;
    }

    bool hasPosition = true;
    bool playing = true;
    double bpm = 120.0;
    double ppq = 0.0;
    int64_t timeInSamples = 0;
    double sampleRate = 44100.0;
};
