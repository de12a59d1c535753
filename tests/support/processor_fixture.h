#pragma once
// A prepared processor on the heap (it is far too large for a stack), plus a block renderer.

#include "core/processor.h"
#include "support/play_head_stub.h"
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

inline std::unique_ptr<KestrunAudioProcessor> makeProcessor(double sampleRate = 44100.0,
                                                            int blockSize = 512)
{
    auto p = std::make_unique<KestrunAudioProcessor>();
    p->setRateAndBufferSizeDetails(sampleRate, blockSize);
    p->prepareToPlay(sampleRate, blockSize);
    return p;
}

// Processes one block of a stereo signal with the side-chain bus attached.
inline void processSilence(KestrunAudioProcessor& p, int numSamples)
{
    juce::AudioBuffer<float> buffer(
        juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

struct StereoRender
{
    std::vector<float> left, right;
};

// Renders `input` on both main channels (the side-chain stays silent) in blocks of `blockSize`,
// the last one shorter when the input ends, advancing the play head after each block when one is
// given.
inline StereoRender renderBlocks(KestrunAudioProcessor& p, const std::vector<float>& input,
                                 int blockSize, PlayHeadStub* head = nullptr)
{
    StereoRender out;
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += (size_t)blockSize)
    {
        const int n = (int)std::min<size_t>((size_t)blockSize, input.size() - start);
        juce::AudioBuffer<float> buffer(4, n);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input.data() + start, n);
        p.processBlock(buffer, midi);
        out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + n);
        if (head != nullptr)
            head->advance(n);
    }
    return out;
}

// Processes blocks on a thread of its own (the host's audio thread), a channel-1 note for `slot`
// in the first, until the MIDI slot switch has loaded the slot or 40 blocks have passed. The
// switch's flag is left for the caller (or the editor's refresh) to take.
inline void playUntilMidiSwitchesSlot(KestrunAudioProcessor& p, int slot)
{
    std::thread(
        [&p, slot]
        {
            juce::AudioBuffer<float> buffer(4, 512);
            for (int block = 0; block < 40 && !p.data.switcher.slotChangedByMidi.load(); ++block)
            {
                buffer.clear();
                juce::MidiBuffer midi;
                if (block == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 24 + slot, (juce::uint8)100), 8);
                p.processBlock(buffer, midi);
            }
        })
        .join();
}
