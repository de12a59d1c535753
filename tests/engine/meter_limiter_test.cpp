// The gain stages' meter and limiter against the framework's peak ballistics filter and
// compressor: the same envelope and the same limited output, sample for sample, through
// attacks, releases, silence long enough to snap to zero, settings changes and other rates.

#include "engine/gain_stage.h"
#include "engine/peak_limiter.h"
#include "support/alloc_counter.h"
#include <gtest/gtest.h>
#include <random>

// The meter's envelope is compared with the framework's peak-mode ballistics filter using exact
// equality, not a tolerance, at two rates and at one and two channels. The attack and release
// times are read from the meter's own fields, so changing its defaults keeps the two in step.
TEST(PeakMeter, EnvelopeMatchesThePeakBallisticsFilter)
{
    // The fixed seed makes every run feed the same noise, so a failing block and sample can be
    // reproduced.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const double rate : {44100.0, 96000.0})
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
            const int block = 480;
            const juce::dsp::ProcessSpec spec{rate, (juce::uint32)block, (juce::uint32)channels};
            PEAK_METER meter;
            meter.prepare(spec);
            juce::dsp::BallisticsFilter<float> reference;
            reference.prepare(spec);
            reference.setLevelCalculationType(
                juce::dsp::BallisticsFilterLevelCalculationType::peak);
            reference.setAttackTime(meter.attackMs);
            reference.setReleaseTime(meter.releaseMs);

            juce::AudioBuffer<float> in(channels, block), want(channels, block);
            // 600 blocks of 480 samples. b % 7 / 6 steps the level through 0, 1/6, ... 1, so every
            // seventh block is silent, even among the first hundred.
            for (int b = 0; b < 600; ++b)
            {
                // Bursts of noise at changing levels, then silence from block 100 on, long
                // enough for the release to fall below the snap to zero.
                const float level = b < 100 ? (float)(b % 7) / 6.0f : 0.0f;
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < block; ++i)
                        in.setSample(c, i, level * noise(rng));
                juce::dsp::AudioBlock<float> wantBlock(want);
                reference.process(juce::dsp::ProcessContextNonReplacing<float>(
                    juce::dsp::AudioBlock<const float>(in), wantBlock));
                // The scope counts allocations only around the meter's processing, so the
                // reference filter's work is not counted.
                alloc_counter::Scope scope;
                meter.process(juce::dsp::AudioBlock<const float>(in));
                ASSERT_EQ(scope.count(), 0u);
                // The expected peak is the largest envelope value over all channels and samples of
                // the block, starting from 0, which is what envelopePeak must report after each
                // block.
                float peak = 0.0f;
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < block; ++i)
                    {
                        ASSERT_EQ(meter.envelope.getSample(c, i), want.getSample(c, i))
                            << "block " << b << ", channel " << c << ", sample " << i;
                        peak = std::max(peak, want.getSample(c, i));
                    }
                ASSERT_EQ(meter.envelopePeak.load(), peak) << "block " << b;
            }
            // After 500 silent blocks (240,000 samples) the envelope must be exactly zero, not
            // just small.
            EXPECT_EQ(meter.envelopePeak.load(), 0.0f) << "long silence snaps to zero";
        }
}

TEST(PeakLimiter, OutputMatchesTheCompressorAtTheSameSettings)
{
    struct Row
    {
        float thresholdDb, ratio, attackMs, releaseMs;
    };
    // The stages' defaults, a low threshold, an attack below the 1e-3 ms floor, a slow release.
    const Row rows[] = {{-0.5f, 1024.0f, 0.05f, 100.0f},
                        {-20.0f, 1024.0f, 1.0f, 5.0f},
                        {-6.0f, 4.0f, 0.0f, 0.0f},
                        {-60.0f, 1024.0f, 1000.0f, 5000.0f}};
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const double rate : {44100.0, 192000.0})
    {
        // One compressor and one limiter are made per rate and reused across the rows. The reset
        // at the end of each row returns both to rest, so each row starts from the same state.
        juce::dsp::Compressor<float> reference;
        reference.prepare({rate, 512, 2});
        PEAK_LIMITER limiter;
        limiter.prepare(rate);
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, threshold " +
                         std::to_string(row.thresholdDb));
            reference.setRatio(row.ratio);
            reference.setThreshold(row.thresholdDb);
            reference.setAttack(row.attackMs);
            reference.setRelease(row.releaseMs);
            // The arguments are threshold, ratio, attack and release, in the order the reference's
            // setters are called above.
            limiter.set(row.thresholdDb, row.ratio, row.attackMs, row.releaseMs);
            for (int b = 0; b < 60; ++b)
            {
                // The block sizes vary between 1 and 512 and never exceed the 512 the reference
                // was prepared for. For example, b = 1 gives 98 and b = 6 gives 582 % 512 + 1 =
                // 71.
                const int n = 1 + (b * 97) % 512;
                // The levels run 0, 0.6, 1.2, 1.8 and 2.4, so most blocks push well past every
                // threshold and some are silent.
                const float level = (float)(b % 5) * 0.6f;
                juce::AudioBuffer<float> want(2, n);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        want.setSample(c, i, level * noise(rng));
                // got copies the input before the reference overwrites want in place, so both
                // stages process the same samples.
                juce::AudioBuffer<float> got(want);
                juce::dsp::AudioBlock<float> wantBlock(want);
                reference.process(juce::dsp::ProcessContextReplacing<float>(wantBlock));
                alloc_counter::Scope scope;
                limiter.process(juce::dsp::AudioBlock<float>(got));
                ASSERT_EQ(scope.count(), 0u);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(got.getSample(c, i), want.getSample(c, i))
                            << "block " << b << ", channel " << c << ", sample " << i;
            }
            reference.reset();
            limiter.reset();
        }
    }
}
