#include "support/stft_test_support.h"
#include <gtest/gtest.h>
#include <array>

using namespace stft_test;

namespace
{
std::vector<float> twoTones(int length, double lowHz, double highHz, double rate)
{
    std::vector<float> x((size_t)length);
    for (int i = 0; i < length; ++i)
        x[(size_t)i] = 0.3f * (float)(std::sin(2.0 * M_PI * lowHz * i / rate) +
                                      std::sin(2.0 * M_PI * highHz * i / rate));
    return x;
}
} // namespace

// The Sub band's modulated gain removes the bass and leaves the rest. Zones of zero width
// (cross_slope 0, or edges inside one bin at small sizes) are steps, never 0/0 reaching the
// output as NaN.
TEST(StftModulation, BandGainsSplitTheSpectrumWithoutNaNAtZeroWidthZones)
{
    struct Case
    {
        int n;
        float crossSlope;
        // At N 512 the bass tone sits on bin 1 and the Hann main lobe reaches bin 2, above the
        // zone, which keeps its gain of 1: part of the tone passes there.
        double bassLeft;
    };
    const std::array<Case, 4> cases{
        {{4096, 0.25f, 0.02}, {4096, 0.0f, 0.02}, {512, 0.0f, 0.1}, {512, 0.25f, 0.1}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "N " << c.n << " cross_slope " << c.crossSlope);
        auto d = makeEngine(c.n, 8, 2, true);
        FIXED_SOURCE source;
        source.route(MOD_SUB, 0.0f);
        source.route(MOD_MID, 1.0f);
        source.route(MOD_HI, 1.0f);
        install(*d, source);
        d->curves[curve_role::freq].isOn = true;
        d->fftSettings.bandSplit.crossSlope = c.crossSlope;
        // Bin-centred tones well away from the 200 Hz edge and its zone.
        const double rate = d->sampleRate, bin = rate / c.n;
        const double lowHz = std::round(60.0 / bin) * bin, highHz = std::round(1500.0 / bin) * bin;
        const int length = 8 * std::max(c.n, 4096);
        const auto x = twoTones(length, lowHz, highHz, rate);
        const auto out = run(d->stft, Stereo{x, x});
        for (float v : out.left)
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_FLOAT_EQ(d->stft.bands[0].gain.load(), 0.0f);
        const int from = length / 2, span = c.n * 2;
        EXPECT_LT(toneAmplitude(out.left, from, span, lowHz / rate), c.bassLeft);
        EXPECT_NEAR(toneAmplitude(out.left, from, span, highHz / rate), 0.3, 0.01);
    }
}

// The Phase destination scales the rotation: a routed value of 0.5 halves it, and the amount is
// what the curve's modAmount then holds.
TEST(StftModulation, PhaseDestinationScalesTheRotationAmount)
{
    auto d = makeEngine(4096, 16, 2, true);
    FIXED_SOURCE source;
    source.route(MOD_PHASE, 0.5f);
    install(*d, source);
    d->curves[curve_role::phase].isOn = true;
    d->firPhase.generalL = 90.0f;
    const double cycles = 0.0103;
    const auto out = run(d->stft, sine(4 * 4096, cycles));
    EXPECT_FLOAT_EQ(d->curves[curve_role::phase].modAmount.load(), 0.5f);
    double worst = 0.0;
    for (int i = 2 * 4096; i < 4 * 4096; ++i)
        worst =
            std::max(worst, std::abs(out.left[(size_t)i] -
                                     0.5 * std::sin(2.0 * M_PI * cycles * (i - 4096) + M_PI / 4)));
    EXPECT_LT(worst, 2e-3);
}
