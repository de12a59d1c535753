/*
 * Tests the CORRO stereo processor: a Haas delay on the right channel, mid/side balance and
 * channel polarity, dry pass-through at amount zero, pan reaching its panner, state saved to and
 * loaded from a ValueTree, and the absence of heap allocation while processing. makeCorro prepares
 * each instance with a rate, a largest block size and two channels. The tests then set fields
 * directly and call process with the amount as its second argument. peakIndex finds where an
 * impulse ended up, which makes a delay readable as a sample index.
 */
#include "engine/corro.h"
#include "basics/keys.h"
#include "support/alloc_counter.h"
#include "support/sample_checks.h"
#include "support/signals.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <memory>

namespace
{
std::unique_ptr<CORRO> makeCorro(double rate, int maxBlock)
{
    auto corro = std::make_unique<CORRO>();
    // The spec gives the rate, the largest block and two channels. Each test prepares before it
    // processes.
    corro->prepare({rate, (juce::uint32)maxBlock, 2});
    return corro;
}

// Index of the largest absolute sample of one channel.
int peakIndex(const juce::AudioBuffer<float>& buffer, int channel)
{
    // The strict comparison keeps the earliest sample on ties, and a silent channel returns 0.
    int best = 0;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (std::abs(buffer.getSample(channel, i)) > std::abs(buffer.getSample(channel, best)))
            best = i;
    return best;
}
} // namespace

TEST(Corro, HaasDelaysTheRightChannelBySetTimeWithinTheLinesCapacity)
{
    // Each expected delay is the time in samples, such as 44100 * 0.010 = 441 and 96000 * 0.001 =
    // 96, except where the line's capacity caps it.
    struct Row
    {
        const char* name;
        double rate;
        float ms;
        int expectedDelay;
    };
    // 200 ms at 48 kHz is 9600 samples: more than the line holds, so it is limited to 7680.
    const std::array<Row, 3> rows{{{"10 ms at 44.1 kHz", 44100.0, 10.0f, 441},
                                   {"1 ms at 96 kHz", 96000.0, 1.0f, 96},
                                   {"200 ms at 48 kHz", 48000.0, 200.0f, CORRO::maxDelaySamples}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A block of 8192 samples holds the capped 7680-sample delay, so the echo lands inside the
        // one processed block.
        constexpr int n = 8192;
        auto corro = makeCorro(row.rate, n);
        corro->useHaas = true;
        corro->haasDelayMs = row.ms;
        juce::AudioBuffer<float> buffer(2, n);
        buffer.clear();
        // A unit impulse on both channels at sample 0 makes the delay readable as the index of the
        // peak.
        buffer.setSample(0, 0, 1.0f);
        buffer.setSample(1, 0, 1.0f);
        corro->process(juce::dsp::AudioBlock<float>(buffer), 1.0f);
        EXPECT_EQ(corro->haasDelaySamples, row.expectedDelay);
        EXPECT_EQ(peakIndex(buffer, 1), row.expectedDelay);
        // The delayed impulse keeps its full height, so the delay is a whole number of samples
        // with no spreading.
        EXPECT_NEAR(buffer.getSample(1, row.expectedDelay), 1.0f, 1e-6f);
        EXPECT_EQ(peakIndex(buffer, 0), 0); // the left channel is not delayed
        EXPECT_NEAR(buffer.getSample(0, 0), 1.0f, 1e-6f);
    }
}

TEST(Corro, MidSideBalanceAndPolarityAtFullAmount)
{
    // With L = 0.75 and R = 0.25, the mid is (0.75 + 0.25) / 2 = 0.5 and the side is (0.75 - 0.25)
    // / 2 = 0.25. Balance -1 keeps only the mid on both channels. Balance 1 keeps only the side,
    // positive on the left and negative on the right.
    struct Row
    {
        const char* name;
        float balance;
        bool invertL;
        float expectedL, expectedR; // for L = 0.75, R = 0.25
    };
    const std::array<Row, 4> rows{{{"balance 0 passes", 0.0f, false, 0.75f, 0.25f},
                                   {"balance -1 gives the mid on both", -1.0f, false, 0.5f, 0.5f},
                                   {"balance 1 gives +/- the side", 1.0f, false, 0.25f, -0.25f},
                                   {"inverted left", 0.0f, true, -0.75f, 0.25f}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto corro = makeCorro(48000.0, 64);
        corro->msBalance = row.balance;
        corro->invertL = row.invertL;
        juce::AudioBuffer<float> buffer(2, 64);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 0.75f, 64);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(1), 0.25f, 64);
        // An amount of 1 applies the full effect. Only the last sample of the block is checked.
        corro->process(juce::dsp::AudioBlock<float>(buffer), 1.0f);
        EXPECT_NEAR(buffer.getSample(0, 63), row.expectedL, 1e-6f);
        EXPECT_NEAR(buffer.getSample(1, 63), row.expectedR, 1e-6f);
    }
}

TEST(Corro, AmountZeroLeavesTheSignalUnchanged)
{
    auto corro = makeCorro(48000.0, 512);
    // The Haas delay, a mid/side balance and right-channel inversion are all switched on, so
    // amount 0 has to bypass each of them.
    corro->useHaas = true;
    corro->msBalance = 0.6f;
    corro->invertR = true;
    signals::NoiseSource noise(5, 1.0f);
    // Ten blocks of 512 samples are 5120 samples, about 107 ms at 48 kHz, which is more than twice
    // the ramp time.
    juce::AudioBuffer<float> buffer(2, 512), input(2, 512);
    for (int b = 0; b < 10; ++b) // the Haas mixer ramps to dry within 50 ms
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                input.setSample(c, i, noise.next());
        // The input is kept apart from the processed copy, so the last block can be compared with
        // what went in.
        buffer.makeCopyOf(input, true);
        corro->process(juce::dsp::AudioBlock<float>(buffer), 0.0f);
    }
    // Only the last of the ten blocks is compared, sample by sample, within 1e-6.
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(sample_checks::sameSamples(buffer.getReadPointer(c), input.getReadPointer(c),
                                               512, 1e-6f))
            << "channel " << c;
}

TEST(Corro, PanReachesThePannerAtTheNextBlockAndZeroSkipsIt)
{
    // Block processing may run the balance through applyPan, or run `panner` itself after the
    // pre-processing step: either way the panner must take the new pan.
    for (bool viaApplyPan : {true, false})
    {
        SCOPED_TRACE(viaApplyPan ? "applyPan" : "process, then panner");
        auto corro = makeCorro(48000.0, 480);
        juce::AudioBuffer<float> buffer(2, 480);
        // Each run refills the block with ones, so the output shows each channel's gain directly.
        auto runOnes = [&]
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, 480);
            juce::dsp::AudioBlock<float> block(buffer);
            if (viaApplyPan)
                corro->applyPan(block);
            else
            {
                corro->process(block, 0.0f);
                // The panner runs only while pan is non-zero, the same skip the test expects at
                // zero pan.
                if (corro->pan.load() != 0.0f)
                    corro->panner.process(juce::dsp::ProcessContextReplacing<float>(block));
            }
        };
        // Ten blocks of 480 samples at 48 kHz are 0.1 s, enough for the gain ramps to settle at
        // hard right.
        corro->setPan(1.0f);
        for (int b = 0; b < 10; ++b) // 0.05 s gain ramps
            runOnes();
        // Balanced rule: hard right silences the left and keeps the right at unity.
        EXPECT_NEAR(buffer.getSample(0, 479), 0.0f, 1e-6f);
        EXPECT_NEAR(buffer.getSample(1, 479), 1.0f, 1e-6f);

        corro->setPan(0.0f);
        // Back at pan 0, the very first sample is exactly 1 on both channels. The panner is
        // dropped at once instead of ramping back from hard right, where the left channel was near
        // 0.
        runOnes();
        EXPECT_EQ(buffer.getSample(0, 0), 1.0f);
        EXPECT_EQ(buffer.getSample(1, 0), 1.0f);
    }
}

TEST(Corro, StateRoundTripsAndRefusesBadValues)
{
    // Every field is set to a value the target must reproduce, so the round trip shows that each
    // one was written and read.
    CORRO source;
    source.analyseSc = true;
    source.viewTypeSym = false;
    source.monoRefChan = true;
    source.avgSpeed = 0.5f;
    source.invertL = true;
    source.invertR = true;
    source.subMaxHz = 120.0f;
    source.crossShape = false;
    source.useHaas = true;
    source.haasDelayMs = 23.0f;
    source.setPan(-0.4f);
    juce::ValueTree node(KEYS::corro);
    source.save(node, nullptr);

    CORRO target;
    target.load(node);
    EXPECT_TRUE(target.analyseSc.load());
    EXPECT_FALSE(target.viewTypeSym.load());
    EXPECT_TRUE(target.monoRefChan.load());
    EXPECT_FLOAT_EQ(target.avgSpeed.load(), 0.5f);
    EXPECT_TRUE(target.invertL.load());
    EXPECT_TRUE(target.invertR.load());
    EXPECT_FLOAT_EQ(target.subMaxHz.load(), 120.0f);
    EXPECT_FALSE(target.crossShape.load());
    EXPECT_TRUE(target.useHaas.load());
    EXPECT_FLOAT_EQ(target.haasDelayMs.load(), 23.0f);
    EXPECT_FLOAT_EQ(target.pan.load(), -0.4f);

    // A node holding only the pan and the Haas time shows how load treats each property on its
    // own: one out of range, one non-finite, and the rest absent.
    juce::ValueTree bad(KEYS::corro);
    bad.setProperty(KEYS::PAN, 5.0, nullptr);
    bad.setProperty(KEYS::HAAS_DELAY_MS, std::numeric_limits<double>::infinity(), nullptr);
    target.load(bad);
    EXPECT_FLOAT_EQ(target.pan.load(), 1.0f);          // clamped
    EXPECT_FLOAT_EQ(target.haasDelayMs.load(), 23.0f); // refused
    EXPECT_TRUE(target.useHaas.load());                // missing: unchanged
}

TEST(Corro, ProcessingAllocatesNothingAtAnyBlockSize)
{
    auto corro = makeCorro(44100.0, 4096);
    corro->useHaas = true;
    corro->msBalance = -0.3f;
    juce::AudioBuffer<float> buffer(2, 4096);
    buffer.clear();
    // The block sizes include the host maximum, a single sample and an odd 37, all as views into
    // the same buffer.
    for (int n : {kestrun_limits::maxHostBlock, 1, 37, 512})
    {
        SCOPED_TRACE(n);
        // The Haas time and pan change between blocks, so parameter changes fall inside the
        // counted span too. For n = 37 they are 1 + 37 % 7 = 3 ms and 0.1 * (37 % 5) = 0.2.
        corro->haasDelayMs = 1.0f + (float)(n % 7);
        corro->setPan(0.1f * (float)(n % 5));
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), 2, (size_t)n);
        // Allocations are counted only between start and stop, around process and applyPan.
        alloc_counter::start();
        corro->process(block, 0.8f);
        corro->applyPan(block);
        EXPECT_EQ(alloc_counter::stop(), 0u);
    }
}
