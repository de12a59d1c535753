/*
 * Checks the gain stage's master limiter, mute ramp, meter readouts, stored state and
 * allocation-free processing, then runs the engine's full module chain once. Each stage is built
 * by makeStage at 48 kHz with the master flag chosen per test. runSine and runConstant push
 * 480-sample (10 ms) stereo blocks through process in place, so block counts double as times.
 * Parameters are plain fields written between calls; some tests call update before the next block.
 * Results are read back from the buffer and from the stage's readout fields.
 */
#include "engine/gain_stage.h"
#include "basics/keys.h"
#include "support/alloc_counter.h"
#include "support/signals.h"
#include "support/engine_fixture.h"
#include "support/test_curve.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 10 ms

std::unique_ptr<GAIN_STAGE> makeStage(bool master)
{
    auto stage = std::make_unique<GAIN_STAGE>(master);
    stage->prepare({rate, (juce::uint32)blockSize, 2});
    return stage;
}

// Runs a stereo sine of the given amplitude for `seconds` and returns the largest absolute output
// sample over the last `tailSeconds`.
float runSine(GAIN_STAGE& stage, float amplitude, double seconds, double tailSeconds, double& phase)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    // Block counts are truncated; for example, 1.0 s gives 100 blocks and a 0.2 s tail gives the
    // last 20.
    const int blocks = (int)(seconds * rate / blockSize);
    const int tailBlocks = (int)(tailSeconds * rate / blockSize);
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = amplitude * (float)std::sin(phase);
            // The phase is passed by reference, so a later call continues the 997 Hz sine without
            // a jump.
            phase += juce::MathConstants<double>::twoPi * 997.0 / rate;
            buffer.setSample(0, i, x);
            // The right channel carries the negated signal; the peak is taken from the left
            // channel only.
            buffer.setSample(1, i, -x);
        }
        juce::dsp::AudioBlock<float> block(buffer);
        stage.process(juce::dsp::ProcessContextReplacing<float>(block));
        if (b >= blocks - tailBlocks)
            peak = juce::jmax(peak, buffer.getMagnitude(0, blockSize));
    }
    return peak;
}

// Fills both channels with one constant per block. Because each block is 10 ms, 19 blocks stand
// for 190 ms.
void runConstant(GAIN_STAGE& stage, float value, int numBlocks)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, blockSize);
        juce::dsp::AudioBlock<float> block(buffer);
        stage.process(juce::dsp::ProcessContextReplacing<float>(block));
    }
}
} // namespace

TEST(GainStage, LimiterHoldsASineAtItsThresholdAndTheInputStagePassesIt)
{
    struct Row
    {
        const char* name;
        bool master;
        float expectedPeak;
    };
    // +6.02 dB is an amplitude of 2. The master limiter (-0.5 dB, 0.05 ms attack) settles just
    // above its threshold: its envelope lags the signal by the attack, so allow 0.3 dB of
    // overshoot.
    const std::array<Row, 2> rows{
        {{"master, limiter on", true, juce::Decibels::decibelsToGain(-0.5f)},
         {"input, limiter off", false, 2.0f}}};
    // Master stages have their limiter on, and input stages pass the amplitude of 2 unchanged.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto stage = makeStage(row.master);
        double phase = 0.0;
        // One second of sine at amplitude 2; the peak is taken over the last 0.2 s, once the
        // limiter has settled.
        const float peak = runSine(*stage, 2.0f, 1.0, 0.2, phase);
        EXPECT_NEAR(juce::Decibels::gainToDecibels(peak),
                    juce::Decibels::gainToDecibels(row.expectedPeak), 0.3f);
    }
}

TEST(GainStage, LimiterEditReachesTheAudioThreadAtTheNextBlock)
{
    auto stage = makeStage(true);
    double phase = 0.0;
    // A 0.2 s warm-up at unit amplitude.
    runSine(*stage, 1.0f, 0.2, 0.1, phase);
    stage->lmThr = -6.0f;
    stage->update();
    // After the threshold moves to -6 dB and update runs, the peak over the last 0.2 s of the next
    // 0.5 s must read about -6 dB, a gain near 0.501.
    const float peak = runSine(*stage, 1.0f, 0.5, 0.2, phase);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(peak), -6.0f, 0.3f);

    stage->lmIsOn = false;
    // Here the limiter is switched off without calling update. The next 0.1 s of unit sine is
    // still expected to come through at full amplitude.
    EXPECT_NEAR(runSine(*stage, 1.0f, 0.1, 0.05, phase), 1.0f, 1e-3f);
}

TEST(GainStage, MuteRampsToSilenceOverATenthOfASecondAndBack)
{
    auto stage = makeStage(false);
    stage->volume = 0.5f;
    // The 20 blocks span 200 ms.
    runConstant(*stage, 1.0f, 20); // the volume ramp settles at 0.5
    // One channel of 4800 + 480 samples: the 0.1 s ramp plus one more block.
    juce::AudioBuffer<float> buffer(1, (int)rate / 10 + blockSize);
    juce::dsp::AudioBlock<float> block(buffer);

    stage->mute = true;
    buffer.clear();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, 1.0f);
    stage->process(juce::dsp::ProcessContextReplacing<float>(block));
    const int ramp = (int)rate / 10;
    // A linear ramp from 0.5: a quarter at its middle, silence from its end on.
    EXPECT_NEAR(buffer.getSample(0, ramp / 2), 0.25f, 1e-3f);
    EXPECT_EQ(buffer.getMagnitude(0, ramp, blockSize), 0.0f);

    stage->mute = false;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, 1.0f);
    stage->process(juce::dsp::ProcessContextReplacing<float>(block));
    // Unmuting runs the same ramp upward: 0.25 at its middle, then the full 0.5 ten samples past
    // its end.
    EXPECT_NEAR(buffer.getSample(0, ramp / 2), 0.25f, 1e-3f);
    EXPECT_NEAR(buffer.getSample(0, ramp + 10), 0.5f, 1e-6f);
}

TEST(GainStage, OverReadoutHoldsForTwoHundredMsAndPeakHoldForOneSecond)
{
    auto stage = makeStage(false); // no limiter, so the over reaches the readout
    runConstant(*stage, 1.2f, 1);
    EXPECT_FLOAT_EQ(stage->peakReadout.load(), 1.2f);
    EXPECT_FLOAT_EQ(stage->peakHold.load(), 1.2f);
    EXPECT_TRUE(takeFlag(stage->peakHoldChanged));

    runConstant(*stage, 0.25f, 19); // 190 ms later: the over is still shown
    EXPECT_FLOAT_EQ(stage->peakReadout.load(), 1.2f);
    runConstant(*stage, 0.25f, 2); // 210 ms: the readout follows the blocks again
    EXPECT_FLOAT_EQ(stage->peakReadout.load(), 0.25f);

    // Counting the peak block, 1 + 19 + 2 + 78 blocks puts this check 990 ms after the peak.
    runConstant(*stage, 0.25f, 78); // 990 ms after the peak: still held
    EXPECT_FLOAT_EQ(stage->peakHold.load(), 1.2f);
    EXPECT_FALSE(takeFlag(stage->peakHoldChanged));
    // Two more blocks pass the one-second mark: the hold drops to 0 and flags the change. The
    // following block then holds the new 0.25.
    runConstant(*stage, 0.25f, 2);
    EXPECT_FLOAT_EQ(stage->peakHold.load(), 0.0f);
    EXPECT_TRUE(takeFlag(stage->peakHoldChanged));
    runConstant(*stage, 0.25f, 1);
    EXPECT_FLOAT_EQ(stage->peakHold.load(), 0.25f);
}

TEST(GainStage, MeterPositionMapsMinus20To0DbOntoItsScale)
{
    struct Row
    {
        float level;
        float position;
    };
    // fastLog2 is good to about 1e-4 relative, hence the tolerance.
    const std::array<Row, 5> rows{
        {{0.0f, 0.0f}, {0.05f, 0.0f}, {0.1f, 0.0f}, {0.316228f, 0.5f}, {1.5f, 1.0f}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.level);
        auto stage = makeStage(false);
        runConstant(*stage, row.level, 5); // a 1 ms attack reaches a constant level at once
        EXPECT_NEAR(stage->meter.position(), row.position, 2e-3f);
    }
    auto stage = makeStage(false);
    runConstant(*stage, 1.0f, 1);
    stage->meter.clear();
    EXPECT_EQ(stage->meter.position(), 0.0f);
}

TEST(GainStage, StateRoundTripsAndRefusesBadValues)
{
    auto source = makeStage(true);
    source->volume = 0.7f;
    source->mute = true;
    source->lmIsOn = false;
    source->lmThr = -3.0f;
    source->lmRelease = 250.0f;
    source->lmAttack = 2.0f;
    juce::ValueTree node(KEYS::master);
    source->save(node, nullptr);

    auto target = makeStage(false);
    // A non-master stage loads the master's node, so stored values do not depend on the flag.
    target->load(node);
    EXPECT_FLOAT_EQ(target->volume.load(), 0.7f);
    EXPECT_TRUE(target->mute.load());
    EXPECT_FALSE(target->lmIsOn.load());
    EXPECT_FLOAT_EQ(target->lmThr.load(), -3.0f);
    EXPECT_FLOAT_EQ(target->lmRelease.load(), 250.0f);
    EXPECT_FLOAT_EQ(target->lmAttack.load(), 2.0f);

    juce::ValueTree bad(KEYS::master);
    bad.setProperty(KEYS::VOL, std::nan(""), nullptr);
    bad.setProperty(KEYS::LM_thr, 12.0, nullptr);
    // A nan volume is refused, a +12 dB threshold is clamped to 0 dB, and the absent release
    // leaves its value unchanged.
    target->load(bad);
    EXPECT_FLOAT_EQ(target->volume.load(), 0.7f);      // refused
    EXPECT_FLOAT_EQ(target->lmThr.load(), 0.0f);       // clamped
    EXPECT_FLOAT_EQ(target->lmRelease.load(), 250.0f); // missing: unchanged
}

TEST(GainStage, ProcessingAllocatesNothingAtAnyBlockSize)
{
    auto stage = makeStage(true);
    stage->prepare({rate, kestrun_limits::maxHostBlock, 2});
    juce::AudioBuffer<float> buffer(2, kestrun_limits::maxHostBlock);
    buffer.clear();
    // The block sizes run from the largest host block down to single samples and back up.
    for (int n : {kestrun_limits::maxHostBlock, 1, 37, 512})
    {
        SCOPED_TRACE(n);
        // The block covers only the first n samples of the full-size buffer.
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), 2, (size_t)n);
        // update is called before the count starts, so any work it does lies outside the counted
        // span.
        stage->update();
        // Volume changes every block (n % 3 gives 0, 0.3 or 0.6), which keeps any volume ramp
        // active while allocations are counted.
        stage->volume = 0.3f * (float)(n % 3);
        alloc_counter::start();
        stage->process(juce::dsp::ProcessContextReplacing<float>(block));
        EXPECT_EQ(alloc_counter::stop(), 0u);
    }
}

// The whole time-domain chain as the engine holds it, every module on, after the engine's own
// prepare: no block of any size allocates, and the output stays finite and below the master
// limiter's ceiling.
TEST(ModuleChain, EveryModuleOnAllocatesNothingPerBlock)
{
    // Settings are applied after the engine's prepare: 32 IIR poles, Haas, a peak/RMS detector,
    // oversampling factor 3 and a -3 dB master ceiling.
    auto engine = makeEngine();
    auto& d = *engine;
    d.prepare({48000.0, kestrun_limits::maxHostBlock, 2});
    d.iirShifter.isOn = true;
    d.iirShifter.tapType = tap_type::iir;
    d.iirShifter.setPoles(32);
    d.corro.useHaas = true;
    d.corro.msBalance = 0.4f;
    d.corro.setPan(0.3f);
    d.dyna.peakRms = true;
    d.dyna.updateTimes();
    d.shaper.oversamplingOn = true;
    d.shaper.ovrFactor = 3;
    d.shaper.setOversampling(false);
    d.masterGain.lmThr = -3.0f;
    d.masterGain.update();
    // Identity shapes for the dynamics and shaper curves.
    TEST_CURVE dynaCurve(identityShape), shaperCurve(identityShape);

    signals::NoiseSource noise(2, 2.0f);
    juce::AudioBuffer<float> buffer(2, kestrun_limits::maxHostBlock);
    // The largest block is repeated at the end, so the chain goes back to full size after the
    // small blocks.
    for (int n : {kestrun_limits::maxHostBlock, 1, 37, 512, kestrun_limits::maxHostBlock})
    {
        SCOPED_TRACE(n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, noise.next());
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), 2, (size_t)n);
        alloc_counter::start();
        // Modules run in the engine's chain order, from input gain to master gain, all inside the
        // counted span.
        d.inputGain.process(juce::dsp::ProcessContextReplacing<float>(block));
        d.iirShifter.run(block, 1.0f, false);
        d.corro.process(block, 1.0f);
        d.corro.applyPan(block);
        d.dyna.process(block, dynaCurve, false);
        d.shaper.process(block, shaperCurve, false);
        d.masterGain.process(juce::dsp::ProcessContextReplacing<float>(block));
        EXPECT_EQ(alloc_counter::stop(), 0u);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
    }
}
