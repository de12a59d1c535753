#include "engine/dyna.h"
#include "basics/keys.h"
#include "support/alloc_counter.h"
#include "support/signals.h"
#include "support/engine_fixture.h"
#include "support/test_curve.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

std::unique_ptr<DYNA> makeDyna()
{
    auto dyna = std::make_unique<DYNA>();
    dyna->prepare({rate, 4096, 2});
    return dyna;
}

// Runs a constant level on both channels and returns the last output sample of channel 0.
float runConstant(DYNA& dyna, TEST_CURVE& curve, float level, int numBlocks, int channel = 0)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), level, blockSize);
        dyna.process(juce::dsp::AudioBlock<float>(buffer), curve, false);
    }
    return buffer.getSample(channel, blockSize - 1);
}

double flatQuarter(double)
{
    return 0.25;
}
double halfLine(double x)
{
    return 0.5 * x;
}
double zero(double)
{
    return 0.0;
}
double squared(double x)
{
    return x * x;
}
double hundredthLine(double x)
{
    return 0.01 * x;
}
} // namespace

TEST(Dyna, IdentityCurvePassesAboveOnePercentAndFadesBelow)
{
    struct Row
    {
        const char* name;
        float level;
        float inDb;
        bool rms;
        float expected; // identity: the gain is 1 above a level of 0.01, L / 0.01 below
    };
    const float twice = juce::Decibels::decibelsToGain(6.0f);
    const std::array<Row, 6> rows{{{"0.5 peak", 0.5f, 0.0f, false, 0.5f},
                                   {"0.005 peak", 0.005f, 0.0f, false, 0.005f * 0.5f},
                                   {"0.001 peak", 0.001f, 0.0f, false, 0.001f * 0.1f},
                                   {"0.5 rms", 0.5f, 0.0f, true, 0.5f},
                                   {"0.001 rms", 0.001f, 0.0f, true, 0.001f * 0.1f},
                                   {"+6 dB in", 0.25f, 6.0f, false, 0.25f * twice}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto dyna = makeDyna();
        TEST_CURVE curve(identityShape);
        dyna->peakRms = row.rms;
        dyna->inDb = row.inDb;
        dyna->updateTimes();
        // A constant level settles the detector within the 0.1 ms attack.
        EXPECT_NEAR(runConstant(*dyna, curve, row.level, 5), row.expected, 1e-4f * row.expected);
    }
}

TEST(Dyna, CurveSetsTheOutputLevelAndMakeUpNormalisesByItsPeak)
{
    struct Row
    {
        const char* name;
        TEST_CURVE::Shape shape;
        float peak;
        bool makeUp;
        float amount;
        float level;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<Row, 11> rows{{
        {"flat 0.25 curve", flatQuarter, 0.25f, false, 1.0f, 0.5f, 0.25f},
        {"square law", squared, 1.0f, false, 1.0f, 0.5f, 0.25f},
        {"half line with make-up", halfLine, 0.5f, true, 1.0f, 0.4f, 0.4f},
        // Make-up divides by the peak however low it is: a curve peaking at 0.01 is made up
        // by 40 dB.
        {"hundredth line with make-up", hundredthLine, 0.01f, true, 1.0f, 0.4f, 0.4f},
        {"half line at amount 0.5", halfLine, 0.5f, false, 0.5f, 0.4f, 0.3f},
        {"amount 0 ignores the curve", flatQuarter, 0.25f, false, 0.0f, 0.5f, 0.5f},
        // A zero or non-finite peak has nothing to make up by: the curve is taken as it is.
        {"zero curve with make-up", zero, 0.0f, true, 1.0f, 0.5f, 0.0f},
        {"zero peak with make-up", flatQuarter, 0.0f, true, 1.0f, 0.5f, 0.25f},
        {"NaN peak with make-up", flatQuarter, nan, true, 1.0f, 0.5f, 0.25f},
        {"infinite peak with make-up", flatQuarter, inf, true, 1.0f, 0.5f, 0.25f},
        // Processing flushes denormals: a subnormal peak is a zero one.
        {"subnormal peak with make-up", flatQuarter, 1.0e-40f, true, 1.0f, 0.5f, 0.25f},
    }};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto dyna = makeDyna();
        TEST_CURVE curve(row.shape, row.peak);
        dyna->makeUp = row.makeUp;
        dyna->amount = row.amount;
        dyna->inDb = 6.0f; // only acts through the amount
        if (row.amount > 0.0f)
            dyna->inDb = 0.0f;
        const float out = runConstant(*dyna, curve, row.level, 5);
        ASSERT_TRUE(std::isfinite(out));
        EXPECT_NEAR(out, row.expected, 1e-5f);
        EXPECT_NEAR(dyna->display[blockSize - 1], row.expected, 1e-5f);
    }
}

TEST(Dyna, HoldKeepsTheLevelForTenMsAfterAPeak)
{
    auto dyna = makeDyna();
    TEST_CURVE curve(flatQuarter, 0.25f);
    dyna->holdMs = 10.0f;
    dyna->releaseMs = 5.0f;
    dyna->updateTimes();

    // A rising burst whose last sample is the peak, then a drop to 0.2. With the flat curve the
    // output is 0.25 x 0.2 / L, so a constant output means a constant level.
    juce::AudioBuffer<float> buffer(1, 4800);
    for (int i = 0; i < 48; ++i)
        buffer.setSample(0, i, 0.7f + 0.1f * (float)i / 47.0f);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(0) + 48, 0.2f, 4800 - 48);
    dyna->process(juce::dsp::AudioBlock<float>(buffer), curve, true);

    const int hold = 480; // 10 ms at 48 kHz
    const float held = buffer.getSample(0, 48);
    EXPECT_LT(held, 0.07f); // the level is still near the burst's 0.8
    EXPECT_EQ(buffer.getSample(0, 48 + hold - 1), held);
    EXPECT_GT(buffer.getSample(0, 48 + hold + 10), held); // released
    EXPECT_NEAR(buffer.getSample(0, 4799), 0.25f, 1e-4f);
}

TEST(Dyna, MetersFollowInputAndOutput)
{
    auto dyna = makeDyna();
    TEST_CURVE curve(flatQuarter, 0.25f);
    runConstant(*dyna, curve, 0.5f, 100); // 1 s: the meters' 0.5 ms attack has long settled
    EXPECT_NEAR(dyna->inputMeter.getEnv(1), 0.5f, 1e-3f);
    EXPECT_NEAR(dyna->outputMeter.getEnv(1), 0.25f, 1e-3f);
    EXPECT_NEAR(dyna->inputMeter.getPeak(0), 0.5f, 1e-6f);
}

TEST(Dyna, StateRoundTripsAndRefusesBadValues)
{
    DYNA source;
    source.inDb = 3.0f;
    source.attackMs = 2.0f;
    source.holdMs = 5.0f;
    source.releaseMs = 120.0f;
    source.makeUp = true;
    source.amount = 0.25f;
    source.outDb = -2.0f;
    source.peakRms = true;
    source.hiQBezier = true;
    juce::ValueTree node(KEYS::dyna);
    source.save(node, nullptr);

    DYNA target;
    target.load(node);
    EXPECT_FLOAT_EQ(target.inDb.load(), 3.0f);
    EXPECT_FLOAT_EQ(target.attackMs.load(), 2.0f);
    EXPECT_FLOAT_EQ(target.holdMs.load(), 5.0f);
    EXPECT_FLOAT_EQ(target.releaseMs.load(), 120.0f);
    EXPECT_TRUE(target.makeUp.load());
    EXPECT_FLOAT_EQ(target.amount.load(), 0.25f);
    EXPECT_FLOAT_EQ(target.outDb.load(), -2.0f);
    EXPECT_TRUE(target.peakRms.load());
    EXPECT_TRUE(target.hiQBezier.load());

    juce::ValueTree bad(KEYS::dyna);
    bad.setProperty(KEYS::DYNA_AMOUNT, 3.0, nullptr);
    bad.setProperty(KEYS::DYNA_RELEASE_MS, std::nan(""), nullptr);
    target.load(bad);
    EXPECT_FLOAT_EQ(target.amount.load(), 1.0f);      // clamped
    EXPECT_FLOAT_EQ(target.releaseMs.load(), 120.0f); // refused
}

TEST(Dyna, ProcessingAllocatesNothingAndStaysFinite)
{
    auto dyna = makeDyna();
    TEST_CURVE curve(halfLine, 0.5f);
    dyna->makeUp = true;
    juce::AudioBuffer<float> buffer(2, 4096);
    signals::NoiseSource noise(9, 2.0f);
    for (int n : {4096, 1, 37, 512})
    {
        SCOPED_TRACE(n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, i % 100 < 50 ? 0.0f : noise.next()); // silence included
        dyna->peakRms = n % 2 == 1;
        dyna->updateTimes();
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), 2, (size_t)n);
        alloc_counter::start();
        dyna->process(block, curve, false);
        EXPECT_EQ(alloc_counter::stop(), 0u);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
    }
}

// The engine's own default dynamics curve (the diagonal) passes a level of 0.5 unchanged.
TEST(Dyna, EngineDefaultCurvePassesTheSignal)
{
    auto engine = makeEngine();
    auto& d = *engine;
    d.prepare({rate, 4096, 2});
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int b = 0; b < 5; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), -0.5f, blockSize);
        d.dyna.process(juce::dsp::AudioBlock<float>(buffer), d.curves[curve_role::dyna], false);
    }
    EXPECT_NEAR(buffer.getSample(0, blockSize - 1), -0.5f,
                1e-3f); // fast cube roots: ~1e-4 relative
    EXPECT_NEAR(buffer.getSample(1, blockSize - 1), -0.5f, 1e-3f);
}
