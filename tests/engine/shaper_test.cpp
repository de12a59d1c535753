/*
 * Tests the waveshaper that drives its input through a curve, with input and output gain in dB,
 * compensation by the curve's peak, 2x to 16x oversampling, meters, modulation of drive and
 * amount, and save and load. makeShaper prepares a stereo shaper at 48 kHz for a given largest
 * block. fillSine writes the same sine to every channel, starting at a sample offset so that
 * consecutive blocks continue one wave. The line functions are shapes handed to TEST_CURVE
 * together with the peak it reports. Most tests drive a lone shaper, while the last two build the
 * whole engine to hear its default shaper curve. An oversampling change shows on the next
 * processed block, which is where getActiveFactor is read.
 */
#include "engine/shaper.h"
#include "basics/keys.h"
#include "support/alloc_counter.h"
#include "support/engine_fixture.h"
#include "support/signals.h"
#include "support/test_curve.h"
#include <gtest/gtest.h>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
// 480 samples are 10 ms at 48 kHz.
constexpr int blockSize = 480;

// maxBlock is the largest block the shaper is prepared for; tests that process 512 or 4096 samples
// pass it.
std::unique_ptr<SHAPER> makeShaper(int maxBlock = blockSize)
{
    auto shaper = std::make_unique<SHAPER>();
    shaper->prepare({rate, (juce::uint32)maxBlock, 2});
    return shaper;
}

void fillSine(juce::AudioBuffer<float>& buffer, float amplitude, double hz, int offset)
{
    // offset is the sample index the sine starts at, so passing b·blockSize continues the wave
    // across blocks.
    const auto x = signals::sine(buffer.getNumSamples(), hz, rate, amplitude, 0.0, offset);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom(c, 0, x.data(), buffer.getNumSamples());
}

// A half-height line; its peak of 0.5 is passed to TEST_CURVE beside it.
double halfLine(double x)
{
    return 0.5 * x;
}
double zero(double)
{
    return 0.0;
}
// Pairs with a peak of 0.01 to test compensation by a very small peak.
double hundredthLine(double x)
{
    return 0.01 * x;
}
} // namespace

TEST(Shaper, TransferAtBaseRate)
{
    struct Row
    {
        const char* name;
        TEST_CURVE::Shape shape;
        float peak;
        bool compensate;
        float inDb, outDb;
        float amount; // the curve's modulation amount
        float input;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Worked rows: compensated halfLine at 0.3 gives 0.5·0.3/0.5 = 0.3, and uncompensated -0.3
    // gives -0.15. On the identity, +6 dB in and -6 dB out cancel, with 0.2 driven to about 0.4,
    // still under the clip. The 0.01 line gives 0.01·0.3/0.01 = 0.3.
    const std::array<Row, 12> rows{{
        {"identity passes", identityShape, 1.0f, true, 0.0f, 0.0f, 1.0f, -0.6f, -0.6f},
        {"identity clips above 1", identityShape, 1.0f, true, 0.0f, 0.0f, 1.0f, 1.5f, 1.0f},
        {"identity clips below -1", identityShape, 1.0f, true, 0.0f, 0.0f, 1.0f, -1.5f, -1.0f},
        {"compensation doubles a half-height curve", halfLine, 0.5f, true, 0.0f, 0.0f, 1.0f, 0.3f,
         0.3f},
        {"no compensation", halfLine, 0.5f, false, 0.0f, 0.0f, 1.0f, -0.3f, -0.15f},
        {"drive and output gain", identityShape, 1.0f, true, 6.0f, -6.0f, 1.0f, 0.2f, 0.2f},
        {"amount 0 returns the input before the drive", halfLine, 0.5f, true, 12.0f, 6.0f, 0.0f,
         0.4f, 0.4f},
        // Compensation divides by the peak however low it is.
        {"compensation by a peak of 0.01", hundredthLine, 0.01f, true, 0.0f, 0.0f, 1.0f, 0.3f,
         0.3f},
        // A zero or non-finite peak has nothing to compensate by: the curve is taken as it is.
        {"flat-zero curve", zero, 0.0f, true, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f},
        {"zero peak", halfLine, 0.0f, true, 0.0f, 0.0f, 1.0f, 0.3f, 0.15f},
        {"NaN peak", halfLine, nan, true, 0.0f, 0.0f, 1.0f, 0.3f, 0.15f},
        {"infinite peak", halfLine, inf, true, 0.0f, 0.0f, 1.0f, -0.3f, -0.15f},
    }};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto shaper = makeShaper();
        TEST_CURVE curve(row.shape, row.peak);
        curve.modAmount = row.amount;
        shaper->autoCompensate = row.compensate;
        shaper->inGainDb = row.inDb;
        shaper->outGainDb = row.outDb;
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int b = 0; b < 200; ++b) // the gains' per-block smoothing settles
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(c), row.input, blockSize);
            shaper->process(juce::dsp::AudioBlock<float>(buffer), curve, false);
        }
        // Asserted first, so a non-finite result stops the row before the near-comparisons.
        ASSERT_TRUE(std::isfinite(buffer.getSample(1, 0)));
        // The last sample of one channel and the first of the other must both have settled to the
        // same value.
        EXPECT_NEAR(buffer.getSample(0, blockSize - 1), row.expected, 1e-5f);
        EXPECT_NEAR(buffer.getSample(1, 0), row.expected, 1e-5f);
    }
}

TEST(Shaper, DriveModulationAddsUpTo12DbAndShaperModulationSetsTheAmount)
{
    struct Row
    {
        const char* name;
        float drive, shaperAmount;
        float expectedGain;
        float expectedDriveHistory;
    };
    const float twelve = juce::Decibels::decibelsToGain(12.0f);
    // A drive of ±1 scales by ±12 dB, about 3.98 or 0.251. The drive history records 1 for +1 and
    // 0 for -1. With amount 0 the input passes even at full drive, as amount 0 did in the transfer
    // rows.
    const std::array<Row, 4> rows{{{"drive +1", 1.0f, 1.0f, twelve, 1.0f},
                                   {"drive -1", -1.0f, 1.0f, 1.0f / twelve, 0.0f},
                                   {"drive beyond +1 is clipped", 3.0f, 1.0f, twelve, 1.0f},
                                   {"shaper amount 0", 1.0f, 0.0f, 1.0f, 1.0f}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto shaper = makeShaper();
        TEST_CURVE curve(identityShape);
        std::array<float, blockSize> drive, amount, driveHistory, shaperHistory;
        drive.fill(row.drive);
        amount.fill(row.shaperAmount);
        // Per-sample drive and amount inputs, plus two history arrays that the shaper writes back.
        SHAPER_MOD mod{drive.data(), amount.data(), driveHistory.data(), shaperHistory.data()};
        juce::AudioBuffer<float> buffer(2, blockSize);
        fillSine(buffer, 0.02f, 1000.0,
                 0); // small enough that +12 dB stays on the identity's slope
        shaper->process(juce::dsp::AudioBlock<float>(buffer), curve, false, mod);
        // The input at sample 12, recomputed so it can be compared with the driven output.
        const float in =
            0.02f * (float)std::sin(juce::MathConstants<double>::twoPi * 1000.0 * 12 / rate);
        EXPECT_NEAR(buffer.getSample(0, 12), in * row.expectedGain, 1e-6f);
        EXPECT_NEAR(buffer.getSample(1, 12), in * row.expectedGain, 1e-6f);
        // The history's last sample shows the clipped drive: 3 is held to the same 1 as +1.
        EXPECT_FLOAT_EQ(driveHistory[blockSize - 1], row.expectedDriveHistory);
        EXPECT_FLOAT_EQ(shaperHistory[0], row.shaperAmount);
        // The curve's modAmount is set from the amount input.
        EXPECT_FLOAT_EQ(curve.modAmount.load(), row.shaperAmount);
    }
}

TEST(Shaper, OversampledIdentityKeepsTheLevelAtEveryFactor)
{
    // Indices 0..3 select 2x, 4x, 8x and 16x, which 2 << factorIndex computes.
    for (int factorIndex = 0; factorIndex < 4; ++factorIndex)
        for (bool mono : {false, true})
        {
            SCOPED_TRACE(juce::String(2 << factorIndex) + "x" + (mono ? " mono" : " stereo"));
            auto shaper = makeShaper();
            TEST_CURVE curve(identityShape);
            shaper->oversamplingOn = true;
            shaper->ovrFactor = factorIndex;
            shaper->setOversampling(mono);
            juce::AudioBuffer<float> buffer(2, blockSize);
            double inEnergy = 0.0, outEnergy = 0.0;
            for (int b = 0; b < 20; ++b)
            {
                fillSine(buffer, 0.5f, 1000.0, b * blockSize);
                shaper->process(juce::dsp::AudioBlock<float>(buffer), curve, mono);
                if (b >= 10) // past the filters' start-up
                    for (int i = 0; i < blockSize; ++i)
                    {
                        // Energy is measured against the ideal sine rather than the buffer, which
                        // the shaper has overwritten.
                        const double x = 0.5 * std::sin(juce::MathConstants<double>::twoPi *
                                                        1000.0 * (b * blockSize + i) / rate);
                        inEnergy += x * x;
                        outEnergy += std::pow(buffer.getSample(0, i), 2.0);
                    }
            }
            // Read after processing, when the chosen factor has taken effect.
            EXPECT_EQ(shaper->getActiveFactor(), 2 << factorIndex);
            // The half-band filters are flat to well under 0.1 dB at 1 kHz.
            EXPECT_NEAR(10.0 * std::log10(outEnergy / inEnergy), 0.0, 0.1);
        }
}

TEST(Shaper, FactorSwitchedFromAnotherThreadNeverBreaksABlock)
{
    auto shaper = makeShaper(512);
    TEST_CURVE curve(identityShape);
    shaper->oversamplingOn = true;
    std::atomic<bool> done{false};
    // The editor thread changes the factor and the mono choice at random for as long as audio
    // runs, racing every process call.
    std::thread editor(
        [&]
        {
            std::mt19937 rng(1);
            while (!done.load())
            {
                shaper->ovrFactor = (int)(rng() % 4);
                shaper->setOversampling(rng() % 2 == 0);
                std::this_thread::yield();
            }
        });
    juce::AudioBuffer<float> buffer(2, 512);
    bool finite = true;
    // At most 400 blocks of 512 samples; the loop stops at the first block with a bad sample.
    for (int b = 0; b < 400 && finite; ++b)
    {
        fillSine(buffer, 0.9f, 440.0, b * 512);
        // Every third block runs mono, so the audio side varies the mono choice too.
        shaper->process(juce::dsp::AudioBlock<float>(buffer), curve, b % 3 == 0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                finite = finite && std::isfinite(buffer.getSample(c, i)) &&
                         std::abs(buffer.getSample(c, i)) < 2.0f;
    }
    // Stopped and joined before the check, so the thread has finished before the shaper goes out
    // of scope.
    done = true;
    editor.join();
    EXPECT_TRUE(finite);
}

TEST(Shaper, MetersFollowTheShaperAtTheBaseRate)
{
    auto shaper = makeShaper();
    TEST_CURVE curve(halfLine, 0.5f);
    shaper->autoCompensate = false;
    shaper->oversamplingOn = true;
    // Index 2 runs the shaper at 8x while the meters are read.
    shaper->ovrFactor = 2;
    shaper->setOversampling(false);
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int b = 0; b < 20; ++b)
    {
        fillSine(buffer, 0.8f, 100.0, b * blockSize);
        shaper->process(juce::dsp::AudioBlock<float>(buffer), curve, false);
    }
    // The peaks of a 100 Hz sine, seen through the half-band filters' small passband ripple.
    EXPECT_NEAR(shaper->inputMeter.getPeak(0), 0.8f, 0.01f);
    // Without compensation, the half-height curve halves the 0.8 peak to 0.4; channel 0 is read on
    // the input meter and channel 1 on the output meter.
    EXPECT_NEAR(shaper->outputMeter.getPeak(1), 0.4f, 0.005f);
}

TEST(Shaper, StateRoundTripsAndRefusesBadValues)
{
    SHAPER source;
    source.inGainDb = 7.5f;
    source.outGainDb = -3.0f;
    source.autoCompensate = false;
    source.ovrFactor = 3;
    source.hiQBezier = true;
    juce::ValueTree node(KEYS::shaper);
    source.save(node, nullptr);

    SHAPER target;
    target.load(node);
    EXPECT_FLOAT_EQ(target.inGainDb.load(), 7.5f);
    EXPECT_FLOAT_EQ(target.outGainDb.load(), -3.0f);
    EXPECT_FALSE(target.autoCompensate.load());
    EXPECT_EQ(target.ovrFactor.load(), 3);
    EXPECT_TRUE(target.hiQBezier.load());

    juce::ValueTree bad(KEYS::shaper);
    // 9 is not a factor index, and 40 dB is past the output gain's range.
    bad.setProperty(KEYS::ovr_factor, 9, nullptr);
    bad.setProperty(KEYS::Out_gain_DB, 40.0, nullptr);
    target.load(bad);
    EXPECT_EQ(target.ovrFactor.load(), 0);           // not a factor: the 2x oversampler
    EXPECT_FLOAT_EQ(target.outGainDb.load(), 12.0f); // clamped
}

// A stored factor outside 0..3 selects the 2x oversampler, whatever ran before, and is saved
// back as 0; the factors themselves load as they are.
TEST(Shaper, StoredFactorOutsideItsRangeSelectsTwoTimes)
{
    struct Row
    {
        const char* name;
        juce::var stored;
        int expectedFactor;     // ovr_factor after the load
        int expectedMultiplier; // oversampling of the next block
    };
    // 4, 1e9, -1 and 3.5 are all refused and become 0 (2x). 1 and 3 load as 4x and 16x, and "0" as
    // text loads as 0.
    const std::array<Row, 7> rows{{{"4", 4, 0, 2},
                                   {"1e9", 1.0e9, 0, 2},
                                   {"-1", -1, 0, 2},
                                   {"3.5", 3.5, 0, 2},
                                   {"1", 1, 1, 4},
                                   {"3", 3, 3, 16},
                                   {"\"0\" as text", "0", 0, 2}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto shaper = makeShaper();
        shaper->oversamplingOn = true;
        // 8x is set and processed first, so a fall back to 2x after the load is visible.
        shaper->ovrFactor = 2; // 8x running
        shaper->setOversampling(false);
        TEST_CURVE curve(identityShape);
        juce::AudioBuffer<float> buffer(2, blockSize);
        buffer.clear();
        shaper->process(juce::dsp::AudioBlock<float>(buffer), curve, false);
        // Asserted so that every row starts with 8x actually running.
        ASSERT_EQ(shaper->getActiveFactor(), 8);

        juce::ValueTree node(KEYS::shaper);
        node.setProperty(KEYS::ovr_factor, row.stored, nullptr);
        shaper->load(node);
        EXPECT_EQ(shaper->ovrFactor.load(), row.expectedFactor);
        shaper->process(juce::dsp::AudioBlock<float>(buffer), curve, false);
        EXPECT_EQ(shaper->getActiveFactor(), row.expectedMultiplier);

        juce::ValueTree saved(KEYS::shaper);
        shaper->save(saved, nullptr);
        // What is saved is the factor after the load, so a refused value is saved as 0.
        EXPECT_EQ((int)saved[KEYS::ovr_factor], row.expectedFactor);
    }
}

TEST(Shaper, ProcessingAllocatesNothingAtAnyFactorAndBlockSize)
{
    auto shaper = makeShaper(4096);
    TEST_CURVE curve(identityShape);
    std::array<float, 4096> drive{}, amount{}, history{}, amountHistory{};
    amount.fill(0.7f);
    SHAPER_MOD mod{drive.data(), amount.data(), history.data(), amountHistory.data()};
    juce::AudioBuffer<float> buffer(2, 4096);
    buffer.clear();
    // Factor -1 turns oversampling off. Each factor runs with a full 4096-sample block, a single
    // sample and an odd 37, the last also in mono.
    for (int factor = -1; factor < 4; ++factor)
        for (int n : {4096, 1, 37})
        {
            SCOPED_TRACE(juce::String(factor) + " / " + juce::String(n));
            shaper->oversamplingOn = factor >= 0;
            shaper->ovrFactor = juce::jmax(0, factor);
            shaper->setOversampling(n == 37);
            // A view on the first n samples of both channels, so the block length varies without a
            // new buffer.
            juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), 2, (size_t)n);
            // The counter covers only process; the setOversampling call before it lies outside the
            // count.
            alloc_counter::start();
            shaper->process(block, curve, n == 37, mod);
            EXPECT_EQ(alloc_counter::stop(), 0u);
        }
}

// The engine's own default shaper curve (the diagonal) and modulation matrix: an unrouted matrix
// leaves the shaper alone, and the drawn identity passes the signal.
TEST(Shaper, EngineDefaultCurvePassesTheSignal)
{
    auto engine = makeEngine();
    auto& d = *engine;
    // The engine is prepared before its shaper is used, with 4096 as the largest block.
    d.prepare({rate, 4096, 2});
    for (bool hq : {false, true})
    {
        SCOPED_TRACE(hq ? "exact roots" : "fast roots");
        d.shaper.hiQBezier = hq;
        // No route feeds drive in a fresh engine, so only the drawn curve shapes the signal.
        EXPECT_FALSE(d.modMatrix.isDestinationActive(MOD_DRIVE));
        juce::AudioBuffer<float> buffer(2, blockSize);
        fillSine(buffer, 0.7f, 440.0, 0);
        d.shaper.process(juce::dsp::AudioBlock<float>(buffer), d.curves[curve_role::shaper], false);
        for (int i = 0; i < blockSize; ++i)
        {
            const float x =
                0.7f * (float)std::sin(juce::MathConstants<double>::twoPi * 440.0 * i / rate);
            // The fast cube root is good to a few 1e-4 relative.
            ASSERT_NEAR(buffer.getSample(0, i), x, hq ? 1e-5f : 1e-3f);
        }
    }
}

// The shaper hears its curve through the origin, so the odd transfer has no jump at zero: a tiny
// input gives a tiny output. It evaluates the published copy, so a first point moved off the
// origin in the model by an edit still under way (no refresh yet) is not heard, and the edit's
// refresh pins the point back before it publishes.
TEST(Shaper, HearsTheCurveThroughTheOrigin)
{
    auto engine = makeEngine();
    auto& d = *engine;
    d.prepare({rate, 4096, 2});
    auto& curve = d.curves[curve_role::shaper];
    // Fills both channels with 0.001 and returns the size of the last output sample. 0.01 is ten
    // times the input, so a curve heard at 0.4 at the origin would exceed it.
    auto tinyInputOutput = [&]
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.001f, blockSize);
        d.shaper.process(juce::dsp::AudioBlock<float>(buffer), curve, false);
        return std::abs(buffer.getSample(0, blockSize - 1));
    };

    // Both points[0] and pointY[0] are moved, so the model's valueAt reports 0.4 at zero while
    // nothing has been published.
    curve.points[0].y = 0.4f;
    curve.pointY[0] = 0.4f;
    ASSERT_NEAR(curve.valueAt(0.0, false), 0.4, 1e-6);
    EXPECT_LT(tinyInputOutput(), 0.01f) << "an edit that has not been published is heard";

    // refresh publishes the edit and pins the first point back to y = 0.
    curve.refresh();
    EXPECT_EQ(curve.points[0].y, 0.0f);
    EXPECT_EQ(curve.valueAt(0.0, false), 0.0);
    EXPECT_LT(tinyInputOutput(), 0.01f);
}
