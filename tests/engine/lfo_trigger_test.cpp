#include "engine/transient_detector.h"
#include "engine/trigger_filter.h"
#include "support/signals.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace
{
// Steady-state gain of the trigger filter for a sine at freq, from the RMS ratio.
float gainAt(TRIGGER_FILTER& f, double rate, float freq)
{
    const int n = 4096;
    f.filter.reset();
    double inSum = 0.0, outSum = 0.0;
    for (int block = 0; block < 4; ++block)
    {
        auto* x = f.analysis.getWritePointer(0);
        const auto sine = signals::sine(n, freq, rate, 1.0f, 0.0, block * n);
        std::copy(sine.begin(), sine.end(), x);
        if (block == 3) // skip the settling blocks
            for (int i = 0; i < n; ++i)
                inSum += (double)x[i] * x[i];
        f.filterAnalysis(n);
        if (block == 3)
            for (int i = 0; i < n; ++i)
                outSum += (double)x[i] * x[i];
    }
    return (float)std::sqrt(outSum / inSum);
}
} // namespace

TEST(TriggerFilter, FourTypesShapeTheDetectorInput)
{
    struct Row
    {
        const char* name;
        int type;
        float probe, minGain, maxGain;
    } rows[] = {
        // 2 octaves below or above a 12 dB/octave corner at Q 1.5: below -20 dB.
        {"HP passes highs", 0, 10000.0f, 0.9f, 1.1f},
        {"HP stops lows", 0, 400.0f, 0.0f, 0.1f},
        {"LP passes lows", 1, 200.0f, 0.9f, 1.1f},
        {"LP stops highs", 1, 8000.0f, 0.0f, 0.1f},
        {"BP peaks at the centre", 2, 1700.0f, 0.95f, 1.05f},
        {"BP stops far off", 2, 100.0f, 0.0f, 0.2f},
        // All-pass: unity magnitude everywhere (tolerance covers the RMS estimate).
        {"AP low", 3, 100.0f, 0.99f, 1.01f},
        {"AP at the corner", 3, 1700.0f, 0.99f, 1.01f},
        {"AP high", 3, 12000.0f, 0.99f, 1.01f},
    };
    for (double rate : {44100.0, 96000.0})
        for (const auto& row : rows)
        {
            SCOPED_TRACE(testing::Message() << row.name << " at " << rate);
            std::atomic<double> r{rate};
            auto f = std::make_unique<TRIGGER_FILTER>(&r);
            f->type = row.type;
            f->prepare({rate, kestrun_limits::maxHostBlock, 1});
            const float g = gainAt(*f, rate, row.probe);
            EXPECT_GE(g, row.minGain);
            EXPECT_LE(g, row.maxGain);
        }
}

TEST(TriggerFilter, MenuChangesReachTheCoefficientsOnlyThroughTheAudioThread)
{
    std::atomic<double> rate{48000.0};
    auto f = std::make_unique<TRIGGER_FILTER>(&rate);
    f->prepare({rate.load(), kestrun_limits::maxHostBlock, 1});
    const auto* coefficientsBefore = f->filter.coefficients.get();
    const float b0 = f->filter.coefficients->getRawCoefficients()[0];

    f->type = 1;
    f->requestUpdate(); // the menu raises a flag only
    EXPECT_EQ(f->filter.coefficients->getRawCoefficients()[0], b0);
    f->applyPendingUpdate(); // the next block redesigns in place
    EXPECT_NE(f->filter.coefficients->getRawCoefficients()[0], b0);
    EXPECT_EQ(f->filter.coefficients.get(), coefficientsBefore);

    // Settings outside the design's range still give a stable, finite filter.
    f->freq = 1e9f;
    f->q = 0.0f;
    f->updateCoefficients();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(std::isfinite(f->filter.coefficients->getRawCoefficients()[i]));
}

TEST(TransientDetector, FiresOncePerClickAndNotOnSteadySound)
{
    auto det = std::make_unique<TRANSIENT_DETECTOR>();
    det->prepare(44100.0);
    det->delay.setLength(0);
    const int n = 4096;
    std::vector<float> x((size_t)n);
    int fired = 0, firedInSteadyPart = 0;
    for (int block = 0; block < 22; ++block) // about 2 s
    {
        for (int i = 0; i < n; ++i)
        {
            const int t = block * n + i;
            // Clicks every 0.5 s in the first second, then a steady sine.
            const bool click = t < 44100 && t % 22050 < 64;
            const float sine = t >= 44100 ? 0.5f * std::sin(0.05f * (float)t) : 0.0f;
            x[(size_t)i] = click ? 1.0f : sine;
        }
        det->analyse(x.data(), n);
        delayRingPush(det->delay, det->envelope, n);
        for (int i = 0; i < n; ++i)
            if (det->trigger(det->delay.out[i]))
            {
                ++fired;
                if (block * n + i > 44100 + 4410)
                    ++firedInSteadyPart;
            }
    }
    // Two clicks, plus at most the onset of the sine.
    EXPECT_GE(fired, 2);
    EXPECT_LE(fired, 3);
    EXPECT_EQ(firedInSteadyPart, 0);
}
