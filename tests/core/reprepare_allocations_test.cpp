// A host that switches "mono" while playing makes the next block re-prepare the engine on the
// audio thread. Every module keeps the storage it already has there, including buffers that
// the blocks before had shrunk to their own size (the LFO trigger detector's input).

#include "support/alloc_counter.h"
#include "support/play_head_stub.h"
#include "support/processor_fixture.h"
#include <gtest/gtest.h>
#include <array>

namespace
{

TEST(BlockRealTime, MonoSwitchesReprepareInsideTheBlockWithoutAllocating)
{
    auto p = makeProcessor(48000.0, 4096);
    PlayHeadStub head;
    head.sampleRate = 48000.0;
    p->setPlayHead(&head);
    auto& d = p->data;
    for (auto& curve : d.curves)
        curve.isOn = true;
    d.envFollower.toggleOn();
    d.lfos.lfo[0].setTrigMode(2); // "Audio": the detector's input is sized to each block
    d.lfos.lfo[1].setTrigMode(1);

    // Blocks shorter than the prepared size, each after a mono switch; the first ones settle the
    // latency and the modulation delay.
    constexpr std::array<int, 10> blockSizes{512, 4096, 64, 1000, 4096, 1, 300, 4095, 17, 2048};
    juce::AudioBuffer<float> buffer(4, 4096);
    juce::MidiBuffer midi;
    for (int round = 0; round < 2; ++round)
    {
        for (size_t b = 0; b < blockSizes.size(); ++b)
        {
            const int n = blockSizes[b];
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 4, n);
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample(ch, i, (i % 97 == 0) ? 0.8f : 0.01f);
            d.mono = !d.mono.load();

            alloc_counter::start();
            p->processBlock(block, midi);
            const auto allocations = alloc_counter::stop();
            const auto frees = alloc_counter::frees();
            head.advance(n);
            if (round > 0)
            {
                EXPECT_EQ(allocations, 0u) << "block of " << n << ", mono " << d.mono.load();
                EXPECT_EQ(frees, 0u) << "block of " << n << ", mono " << d.mono.load();
            }
        }
    }
    EXPECT_EQ(d.lastSpec.numChannels, d.mono.load() ? 1u : 2u);
    p->setPlayHead(nullptr);
}

} // namespace
