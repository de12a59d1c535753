// The whole-sample delay against the framework's linearly interpolating delay line at the same
// whole-sample delays: the same output, sample for sample, across blocks, delay changes and resets.

#include "basics/roles.h"
#include "engine/sample_delay.h"
#include "support/alloc_counter.h"
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

// The framework line is used only at whole-sample delays, where its linear interpolation reduces
// to a plain delay, so exact equality is required. The two channels alternate block by block, so
// each channel must keep its own history.
TEST(SampleDelay, MatchesTheInterpolatingLineAtWholeSampleDelays)
{
    constexpr int maxDelay = kestrun_limits::maxDelaySamples;
    struct Step
    {
        int delay, block, blocks;
    };
    // Delays from 0 to the maximum, blocks from 1 sample to beyond the ring's part size, changes
    // of delay in both directions (the history is read further back or nearer), then a reset.
    const std::vector<Step> steps{
        {0, 64, 3},          {1, 1, 40},         {2049, 512, 12}, {2049, 37, 50},   {300, 4096, 3},
        {maxDelay, 5000, 6}, {maxDelay, 512, 4}, {7, 8192, 2},    {16000, 333, 10}, {0, 17, 5}};
    // A fixed seed makes any failing block repeat.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const bool inPlace : {true, false})
    {
        SCOPED_TRACE(inPlace ? "in place" : "separate output");
        auto line = std::make_unique<juce::dsp::DelayLine<float>>(maxDelay);
        // 8192 is the largest block among the steps.
        line->prepare({48000.0, 8192, 2});
        auto ring = std::make_unique<SAMPLE_DELAY>(maxDelay);
        for (int pass = 0; pass < 2; ++pass)
        {
            for (const auto& step : steps)
            {
                line->setDelay((float)step.delay);
                ring->setDelay(step.delay);
                for (int b = 0; b < step.blocks; ++b)
                    for (int c = 0; c < 2; ++c)
                    {
                        std::vector<float> in((size_t)step.block), want(in.size());
                        for (auto& x : in)
                            x = noise(rng);
                        for (size_t i = 0; i < in.size(); ++i)
                        {
                            line->pushSample(c, in[i]);
                            want[i] = line->popSample(c);
                        }
                        // Filled with -9, so any output sample the ring leaves unwritten fails the
                        // comparison.
                        std::vector<float> out(in.size(), -9.0f);
                        if (inPlace)
                        {
                            out = in;
                            ring->process(c, out.data(), out.data(), step.block);
                        }
                        else
                            ring->process(c, in.data(), out.data(), step.block);
                        ASSERT_EQ(out, want) << "delay " << step.delay << ", block " << step.block
                                             << ", channel " << c << ", block index " << b;
                    }
            }
            // Both are reset, so the second pass checks the reset ring against the reset line from
            // silence.
            line->reset();
            ring->reset();
        }
    }
}

TEST(SampleDelay, ClampsItsDelayAndNeverAllocatesWhileProcessing)
{
    SAMPLE_DELAY ring(100);
    // The delay is clamped to 0..100, the length given at construction.
    ring.setDelay(-5);
    EXPECT_EQ(ring.getDelay(), 0);
    ring.setDelay(1000);
    EXPECT_EQ(ring.getDelay(), 100);

    juce::AudioBuffer<float> buffer(3, 600);
    buffer.clear();
    // Impulses go on channel 0 at sample 0, channel 1 at sample 1 and channel 2 at sample 0. With
    // a delay of 100 the first two should reach samples 100 and 101, while channel 2 stays put.
    buffer.setSample(0, 0, 1.0f);
    buffer.setSample(1, 1, 2.0f);
    buffer.setSample(2, 0, 3.0f);
    // The scope counts heap allocations around the block process only.
    alloc_counter::Scope scope;
    ring.process(juce::dsp::AudioBlock<float>(buffer));
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(buffer.getSample(0, 100), 1.0f);
    EXPECT_EQ(buffer.getSample(1, 101), 2.0f);
    EXPECT_EQ(buffer.getSample(0, 0), 0.0f);
    EXPECT_EQ(buffer.getSample(2, 0), 3.0f) << "channels beyond two pass untouched";
    // Channel index 5 is past the two channels the ring keeps, so the call must leave the buffer
    // as it was.
    ring.process(5, buffer.getReadPointer(0), buffer.getWritePointer(0), 600);
    EXPECT_EQ(buffer.getSample(0, 100), 1.0f) << "a channel it does not have changes nothing";
}
