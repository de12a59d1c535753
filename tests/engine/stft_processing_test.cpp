#include "support/stft_test_support.h"
#include <gtest/gtest.h>
#include <array>

using namespace stft_test;

namespace
{
constexpr int fftN = 4096;
constexpr double toneCycles = 0.0103; // ~454 Hz at 44.1 kHz, between bins on purpose

// Expected steady-state output of a sine input after the engine: delayed by N, phase-advanced.
double worstAgainstShiftedSine(const std::vector<float>& out, double phaseShift, float amp = 0.5f)
{
    double worst = 0.0;
    for (int i = 2 * fftN; i < 4 * fftN; ++i)
    {
        const double expected = amp * std::sin(2.0 * M_PI * toneCycles * (i - fftN) + phaseShift);
        worst = std::max(worst, std::abs(out[(size_t)i] - expected));
    }
    return worst;
}
} // namespace

// The broadband offsets rotate every bin: +90 degrees turns a sine into its cosine (a quarter
// period ahead), half the amount gives +45, the side-chain reference channel is never rotated.
TEST(StftProcessing, BroadbandRotationShiftsThePhaseOfASine)
{
    struct Case
    {
        const char* name;
        float generalL, generalR, dryWet;
        bool analyseSc, firOn;
        double shiftL, shiftR; // radians
    };
    const double q = M_PI / 2;
    const std::array<Case, 5> cases{{
        {"left +90, right 0", 90.0f, 0.0f, 1.0f, false, true, q, 0.0},
        {"half amount", 90.0f, 90.0f, 0.5f, false, true, q / 2, q / 2},
        {"negative offset", -90.0f, 45.0f, 1.0f, false, true, -q, q / 2},
        {"side-chain reference", 90.0f, 90.0f, 1.0f, true, true, q, 0.0},
        {"spectral rotation off", 90.0f, 90.0f, 1.0f, false, false, 0.0, 0.0},
    }};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto d = makeEngine(fftN, 16, 2, false);
        d->curves[curve_role::phase].isOn = true;
        d->curves[curve_role::phase].dryWet = c.dryWet;
        d->firPhase.lrLink = false;
        d->firPhase.generalL = c.generalL;
        d->firPhase.generalR = c.generalR;
        d->firPhase.firOn = c.firOn;
        d->stft.analyseSc = c.analyseSc;
        const auto out = run(d->stft, sine(4 * fftN, toneCycles));
        // Leakage into the DC and Nyquist bins cannot be rotated in a real signal.
        EXPECT_LT(worstAgainstShiftedSine(out.left, c.shiftL), 2e-3);
        EXPECT_LT(worstAgainstShiftedSine(out.right, c.shiftR), 2e-3);
    }
}

// The magnitude table scales every bin; the Freq curve's amount fades it in.
TEST(StftProcessing, MagnitudeTableScalesByItsGainFadedByTheAmount)
{
    struct Case
    {
        float tableGain, dryWet, expectedGain;
    };
    const std::array<Case, 4> cases{{{0.125f, 1.0f, 0.125f},
                                     {0.125f, 0.5f, 0.5625f},
                                     {2.0f, 1.0f, 2.0f},
                                     {0.125f, 0.0f, 1.0f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tableGain << " at " << c.dryWet);
        auto d = makeEngine(fftN, 16, 2, true);
        d->curves[curve_role::freq].isOn = true;
        d->curves[curve_role::freq].dryWet = c.dryWet;
        setTables(*d, [&](int, float&, float& mag, float&) { mag = c.tableGain; });
        const auto in = noise(4 * fftN);
        const auto out = run(d->stft, in);
        double worst = 0.0;
        for (int i = fftN; i < 4 * fftN; ++i)
            worst = std::max(worst, (double)std::abs(out.left[(size_t)i] -
                                                     c.expectedGain * in.left[(size_t)(i - fftN)]));
        EXPECT_LT(worst, 1e-4 * std::max(1.0f, c.expectedGain));
        if (c.dryWet == 0.0f)
        {
            for (int k = 0; k < fftN / 2 + 1; ++k)
                ASSERT_FLOAT_EQ(d->stft.outMag[0][k], d->stft.mag[0][k]) << "bin " << k;
        }
    }
}

// Through the real curve tables: a flat Freq curve at 0.25 maps to a gain of (2 x 0.25)^3.
TEST(StftProcessing, FlatMagnitudeCurveAtAQuarterScalesByAnEighth)
{
    auto d = makeEngine(fftN, 16, 2, true);
    auto& curve = d->curves[curve_role::freq];
    curve.isOn = true;
    curve.points.clear();
    for (int i = 0; i < 4; ++i)
        curve.points.push_back(CV_POINT{(float)i / 3.0f, 0.25f});
    curve.points[0].segType = CV_LINEAR;
    curve.refresh();
    d->updateCurveTables(curve_role::freq, DATA_MANAGER::noSlot);
    const auto in = noise(4 * fftN);
    const auto out = run(d->stft, in);
    double worst = 0.0;
    for (int i = fftN; i < 4 * fftN; ++i)
        worst = std::max(
            worst, (double)std::abs(out.left[(size_t)i] - 0.125f * in.left[(size_t)(i - fftN)]));
    EXPECT_LT(worst, 1e-4);
}

// The correlation curve moves each bin of the right channel toward the left one ("Mono src: L"),
// or the left toward the right with MONO_REF_CHAN on.
TEST(StftProcessing, CorrelationCrossMixPullsOneChannelToTheOther)
{
    {
        auto d = makeEngine(fftN, 8, 2, false);
        d->curves[curve_role::corr].isOn = true;
        d->corro.monoRefChan = true;
        setTables(*d, [](int, float&, float&, float& corr) { corr = 1.0f; });
        const auto in = noise(4 * fftN);
        const auto out = run(d->stft, in);
        EXPECT_EQ(out.left, out.right);
        EXPECT_LT(maxAbsDiff(std::vector<float>(out.left.begin() + fftN, out.left.end()), in.right,
                             0, 3 * fftN),
                  1e-4)
            << "with the right channel as the reference, the left one follows it";
    }
    for (float amount : {1.0f, 0.5f})
    {
        SCOPED_TRACE(amount);
        auto d = makeEngine(fftN, 8, 2, false);
        d->curves[curve_role::corr].isOn = true;
        setTables(*d, [amount](int, float&, float&, float& corr) { corr = amount; });
        const auto in = noise(4 * fftN);
        const auto out = run(d->stft, in);
        if (amount == 1.0f)
        {
            EXPECT_EQ(out.left, out.right) << "a full cross-mix leaves identical channels";
            continue;
        }
        double worst = 0.0;
        for (int i = fftN; i < 4 * fftN; ++i)
        {
            const double mid = 0.5 * (in.left[(size_t)(i - fftN)] + in.right[(size_t)(i - fftN)]);
            worst = std::max(worst, std::abs(out.right[(size_t)i] - mid));
        }
        EXPECT_LT(worst, 1e-4);
        EXPECT_LT(maxAbsDiff(std::vector<float>(out.left.begin() + fftN, out.left.end()), in.left,
                             0, 3 * fftN),
                  1e-4);
    }
}

// The octaver moves a tone's energy up one octave: energy at 2f, none below f.
TEST(StftProcessing, OctaverPutsEnergyAtTwiceTheFrequency)
{
    auto d = makeEngine(fftN, 16, 2, true);
    d->curves[curve_role::phase].isOn = true;
    d->firPhase.octaverOn = true;
    d->firPhase.octaveLevel = 1.0f;
    d->firPhase.baseLevel = 0.0f;
    // Between two bins, so the octave's frequency must come from the phase advance per hop;
    // the measurement window holds whole periods of f/2, f and 2f.
    const double f = 40.5 / fftN;
    const auto out = run(d->stft, sine(7 * fftN, f));
    const int from = 3 * fftN, length = 4 * fftN;
    const double octave = toneAmplitude(out.left, from, length, 2 * f);
    const double base = toneAmplitude(out.left, from, length, f);
    const double below = toneAmplitude(out.left, from, length, f / 2);
    EXPECT_GT(octave, 0.2);
    EXPECT_LT(base, 0.02 * octave);
    EXPECT_LT(below, 0.02 * octave);
    // The synthesis phase accumulators stay within one turn, however long the octaver runs.
    for (int k = 0; k < fftN / 2 + 1; ++k)
        ASSERT_LE(std::abs(d->stft.sumPhase[0][k]), M_PI + 1e-9) << "bin " << k;
}

TEST(StftProcessing, OctaveLevelZeroEqualsOctaverOff)
{
    auto run1 = [](bool octaverOn)
    {
        auto d = makeEngine(fftN, 8, 2, false);
        d->curves[curve_role::phase].isOn = true;
        d->curves[curve_role::phase].dryWet = 0.7f;
        d->firPhase.generalL = 30.0f;
        d->firPhase.octaverOn = octaverOn;
        d->firPhase.octaveLevel = 0.0f;
        d->firPhase.baseLevel = 1.0f;
        return run(d->stft, noise(3 * fftN, 7));
    };
    const auto on = run1(true), off = run1(false);
    EXPECT_LT(maxAbsDiff(on.left, off.left, 0, 3 * fftN), 1e-6);
    EXPECT_LT(maxAbsDiff(on.right, off.right, 0, 3 * fftN), 1e-6);
}

// Running work on the worker or everything on the audio thread gives the same bits, on every
// parallel path: one channel per thread (the octaver; with the correlation cross-mix between
// the channels or without), and one hop per thread (two hops of a block at once).
TEST(StftProcessing, SerialAndParallelOutputsAreBitIdentical)
{
    // Large enough for the worker to take part.
    constexpr int parallelN = 8192;
    for (bool octaverOn : {true, false})
        for (bool corrOn : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "octaver " << octaverOn << " corr " << corrOn);
            auto render = [corrOn, octaverOn](bool serial)
            {
                auto d = makeEngine(parallelN, 64, 2, false);
                d->stft.channelPair().setSerial(serial);
                d->stft.channelPair().setStatsEnabled(true);
                setBusyCurves(*d);
                d->curves[curve_role::corr].isOn = corrOn;
                d->firPhase.octaverOn = octaverOn;
                auto out = run(d->stft, noise(4 * parallelN, 3));
                if (!serial)
                {
                    EXPECT_GT(d->stft.channelPair().takeStats().calls, 0u)
                        << "the worker took no part";
                }
                return out;
            };
            const auto parallel = render(false), serial = render(true);
            EXPECT_EQ(parallel.left, serial.left);
            EXPECT_EQ(parallel.right, serial.right);
        }
}

// A stored or menu-made clear of the octaver's state reaches the audio side as a flag.
TEST(StftProcessing, ClearSpectraIsAppliedAtTheNextHop)
{
    auto d = makeEngine(1024, 4, 2, true);
    d->curves[curve_role::phase].isOn = true;
    d->firPhase.octaverOn = true;
    run(d->stft, noise(4096));
    ASSERT_NE(d->stft.anaMagn[0][10], 0.0);
    d->stft.clearSpectra();
    EXPECT_NE(d->stft.anaMagn[0][10], 0.0) << "cleared outside the audio side";
    d->firPhase.octaverOn = false;
    run(d->stft, noise(256));
    EXPECT_EQ(d->stft.anaMagn[0][10], 0.0);
    EXPECT_EQ(d->stft.sumPhase[0][10], 0.0);
}

// An open editor reads published copies: after some audio they hold a recent hop's spectrum.
// Without one nothing is copied (the output is the same either way).
TEST(StftProcessing, DisplaysReadAPublishedCopyOfTheSpectrumWhileAttached)
{
    const double f = 20.0 / 1024;
    auto closed = makeEngine(1024, 4, 2, false);
    auto d = makeEngine(1024, 4, 2, false);
    d->spectrogram.viewerAttached = true;
    const auto tone = sine(44100 / 10, f); // 100 ms: publications from whole frames of the tone
    const auto shown = run(d->stft, tone);
    const auto notShown = run(closed->stft, tone);
    EXPECT_GT(d->stft.shownMag[0][20].load(), 10.0f) << "the tone's bin";
    EXPECT_LT(d->stft.shownMag[0][200].load(), 1e-3f);
    const float re = d->stft.shownSpectrum[1][40].load(), im = d->stft.shownSpectrum[1][41].load();
    EXPECT_NEAR(std::sqrt(re * re + im * im), d->stft.shownMag[1][20].load(), 1e-3f);
    EXPECT_EQ(closed->stft.shownMag[0][20].load(), 0.0f);
    EXPECT_EQ(closed->stft.shownSpectrum[1][40].load(), 0.0f);
    EXPECT_EQ(shown.left, notShown.left);
    EXPECT_EQ(shown.right, notShown.right);
}
