/*
 * Checks the IIR phase shifter: flat magnitude, phase at the cutoff, identical channels for the
 * IIR kind, dry/wet mixing, stage-count changes during a fade, stored state and allocation-free
 * runs. Shifter builds one at a given rate with dry/wet off, so measurements see only the
 * processed signal. measureSine drives a sine through processStereo and correlates the output with
 * sine and cosine to get gain and phase per channel. The stage-count test feeds DC, which an
 * all-pass leaves unchanged, so the output sample is the fade gain itself.
 */
#include "engine/iir_shifter.h"
#include "basics/keys.h"
#include "support/alloc_counter.h"
#include "support/sample_checks.h"
#include "support/signals.h"
#include <gtest/gtest.h>
#include <atomic>
#include <array>
#include <cmath>
#include <memory>

namespace
{
constexpr int blockSize = 500;

struct Shifter
{
    // rate is declared before shifter, so the atomic whose address the shifter receives is built
    // first and destroyed last.
    explicit Shifter(double sr, int maxBlock = blockSize) : rate(sr)
    {
        shifter = std::make_unique<IIR_SHIFTER>(&rate);
        shifter->prepare({sr, (juce::uint32)maxBlock, 2});
        shifter->useDryWet = false;
    }
    std::atomic<double> rate;
    std::unique_ptr<IIR_SHIFTER> shifter;
};

// Feeds a sine of `hz` to both channels through processStereo for `seconds` and measures each
// channel's output over the last `measureSeconds` (a whole number of cycles): gain and phase
// relative to the input sine.
struct SineResponse
{
    double gainDb;
    double phaseDeg;
};

// The window is 0.2 s, a whole number of cycles at every tone used (10 cycles at 50 Hz), so the
// cross terms cancel. For an output A sin(wt + p), the sine sum is A cos p N/2 and the cosine sum
// is A sin p N/2, so atan2(cos, sin) gives p. The gain is the energy ratio of output to input.
std::array<SineResponse, 2> measureSine(Shifter& s, double hz, double seconds = 1.0,
                                        double measureSeconds = 0.2)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    const int total = (int)(seconds * s.rate);
    const int measureFrom = total - (int)(measureSeconds * s.rate);
    const double w = juce::MathConstants<double>::twoPi * hz / s.rate;
    double sinSum[2] = {}, cosSum[2] = {}, outEnergy[2] = {}, inEnergy = 0.0;
    for (int start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = (float)std::sin(w * (start + i));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        juce::dsp::AudioBlock<float> block(buffer);
        s.shifter->processStereo(block.getSingleChannelBlock(0), block.getSingleChannelBlock(1),
                                 1.0f);
        for (int i = 0; i < blockSize; ++i)
        {
            const int t = start + i;
            if (t < measureFrom)
                continue;
            for (int c = 0; c < 2; ++c)
            {
                const double y = buffer.getSample(c, i);
                sinSum[c] += y * std::sin(w * t);
                cosSum[c] += y * std::cos(w * t);
                outEnergy[c] += y * y;
            }
            inEnergy += std::sin(w * t) * std::sin(w * t);
        }
    }
    std::array<SineResponse, 2> result{};
    for (int c = 0; c < 2; ++c)
        result[(size_t)c] = {10.0 * std::log10(outEnergy[c] / inEnergy),
                             juce::radiansToDegrees(std::atan2(cosSum[c], sinSum[c]))};
    return result;
}

// Folds an angle into (-180, 180]. For example, a measured +90 against an expected -270 leaves a
// difference of 360, which folds to 0.
double wrapDegrees(double d)
{
    while (d > 180.0)
        d -= 360.0;
    while (d <= -180.0)
        d += 360.0;
    return d;
}
} // namespace

TEST(IirShifter, AllPassKeepsMagnitudeFlatForEveryKindAndStackHeight)
{
    // Covers 2 kinds, 2 stack heights and 3 tones: 12 cases in all.
    for (int kind : {tap_type::tpt, tap_type::iir})
        for (int stages : {1, 32})
            for (double hz : {50.0, 1000.0, 10000.0})
            {
                SCOPED_TRACE(juce::String(kind == tap_type::tpt ? "TPT " : "IIR ") +
                             juce::String(stages) + " stages at " + juce::String(hz) + " Hz");
                Shifter s(48000.0);
                s.shifter->tapType = kind;
                s.shifter->params.freq = 1000.0f;
                s.shifter->params.spread = 0.3f;
                s.shifter->setPoles(stages);
                s.shifter->fading = false;
                // 0.01 dB: an all-pass changes phase only; the margin covers float rounding
                // through 32 stages.
                const auto response = measureSine(s, hz);
                EXPECT_NEAR(response[0].gainDb, 0.0, 0.01);
                EXPECT_NEAR(response[1].gainDb, 0.0, 0.01);
            }
}

TEST(IirShifter, TptStagesShiftMinus90DegreesEachAtTheirCutoff)
{
    struct Row
    {
        const char* name;
        int stages;
        float spread;
        int channel;
        double hz;
        double expectedDeg;
    };
    // SPREAD 0.5 at 1 kHz puts the left cutoff at 1250 Hz and the right one at 750 Hz.
    const std::array<Row, 5> rows{{{"one stage", 1, 0.0f, 0, 1000.0, -90.0},
                                   {"two stages", 2, 0.0f, 1, 1000.0, -180.0},
                                   {"three stages", 3, 0.0f, 0, 1000.0, -270.0},
                                   {"spread left", 1, 0.5f, 0, 1250.0, -90.0},
                                   {"spread right", 1, 0.5f, 1, 750.0, -90.0}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Shifter s(48000.0);
        s.shifter->params.freq = 1000.0f;
        s.shifter->params.spread = row.spread;
        s.shifter->setPoles(row.stages);
        s.shifter->fading = false;
        // The bilinear transform is prewarped at the cutoff, so the phase there is exact up to
        // float rounding.
        EXPECT_NEAR(
            wrapDegrees(measureSine(s, row.hz)[(size_t)row.channel].phaseDeg - row.expectedDeg),
            0.0, 0.05);
    }
}

TEST(IirShifter, IirKindFiltersBothChannelsAlikeWhateverTheSpread)
{
    Shifter s(44100.0);
    s.shifter->tapType = tap_type::iir;
    s.shifter->params.spread = 0.8f;
    s.shifter->params.freq = 300.0f;
    s.shifter->params.q = 2.0f;
    signals::NoiseSource noise(7, 1.0f);
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = noise.next();
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        juce::dsp::AudioBlock<float> block(buffer);
        s.shifter->processStereo(block.getSingleChannelBlock(0), block.getSingleChannelBlock(1),
                                 1.0f);
        // Over 20 blocks (10000 samples) of identical noise on both channels, the right channel
        // must match the left sample for sample despite spread 0.8.
        ASSERT_TRUE(sample_checks::sameSamples(buffer.getReadPointer(1), buffer.getReadPointer(0),
                                               blockSize))
            << "block " << b;
    }
}

TEST(IirShifter, DryWetFollowsTheAmountOnlyWhenEnabled)
{
    struct Row
    {
        const char* name;
        bool useDryWet;
        float amount;
        bool expectDry;
    };
    const std::array<Row, 3> rows{{{"dry/wet on, amount 0", true, 0.0f, true},
                                   {"dry/wet off, amount 0", false, 0.0f, false},
                                   {"dry/wet on, amount 1", true, 1.0f, false}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Shifter s(48000.0);
        s.shifter->useDryWet = row.useDryWet;
        s.shifter->params.freq = 500.0f;
        s.shifter->setPoles(8);
        s.shifter->fading = false;
        signals::NoiseSource noise(3, 1.0f);
        juce::AudioBuffer<float> buffer(2, blockSize), input(2, blockSize);
        double diff = 0.0, energy = 0.0;
        // The 20 blocks span 10000 samples, about 208 ms; only the last block is compared.
        for (int b = 0; b < 20; ++b) // the mixer's 50 ms ramp has ended by the last block
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    input.setSample(c, i, noise.next());
            buffer.makeCopyOf(input, true);
            juce::dsp::AudioBlock<float> block(buffer);
            s.shifter->processStereo(block.getSingleChannelBlock(0), block.getSingleChannelBlock(1),
                                     row.amount);
            if (b == 19)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        diff += std::pow(buffer.getSample(c, i) - input.getSample(c, i), 2.0);
                        energy += std::pow(input.getSample(c, i), 2.0);
                    }
        }
        if (row.expectDry)
            EXPECT_LT(diff, 1e-10 * energy);
        else
            EXPECT_GT(diff,
                      0.1 * energy); // eight stages at 500 Hz move most of white noise's phase
    }
}

TEST(IirShifter, StageCountChangesAtTheSilentMiddleOfTheFade)
{
    Shifter s(48000.0);
    auto& sh = *s.shifter;
    const int F = 6000; // 0.125 s at 48 kHz, a whole number of blocks
    juce::AudioBuffer<float> buffer(2, blockSize);
    // DC passes an all-pass unchanged, so the output is the fade gain itself. (Float TPT states
    // settle within about 1e-5 of DC per stage at a 50 Hz cutoff, hence the 1e-3 margins.)
    auto runBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, blockSize);
        sh.run(juce::dsp::AudioBlock<float>(buffer), 1.0f, false);
    };

    // A new shifter fades out and in once.
    for (int b = 0; b < F / blockSize; ++b)
        runBlock();
    EXPECT_NEAR(buffer.getSample(0, blockSize - 1), 0.0f, 1e-3f);
    for (int b = 0; b < F / blockSize + 2; ++b)
        runBlock();
    EXPECT_NEAR(buffer.getSample(1, blockSize - 1), 1.0f, 1e-3f);

    // A loaded program with another stack height keeps the old count until the silent middle.
    juce::ValueTree node(KEYS::tap);
    node.setProperty(KEYS::POLES, 8, nullptr);
    sh.load(node);
    // A count of 4 is in place after the fade-in. The load asks for 8, but the bank keeps 4
    // through the whole fade-out.
    EXPECT_EQ(sh.tptBank.count, 4);
    for (int b = 0; b < F / blockSize; ++b)
    {
        runBlock();
        EXPECT_EQ(sh.tptBank.count, 4);
    }
    // Linear ramp: at the end of the fade-out the gain is one step above zero.
    EXPECT_NEAR(buffer.getSample(0, blockSize - 1), 0.0f, 2.0f / F);
    // Trace: this sample is 250 samples before the end of the 6000-sample fade, so the gain is 250
    // / 6000 = 0.5 * 500 / 6000, about 0.042.
    EXPECT_NEAR(buffer.getSample(0, blockSize / 2), 0.5f * blockSize / F, 1e-3f);
    runBlock();
    // The switch to 8 stages happens in the first block of the fade-in, which starts from silence.
    EXPECT_EQ(sh.tptBank.count, 8);
    EXPECT_NEAR(buffer.getSample(0, 0), 0.0f, 1e-6f);
    // Together with the block above, these are 12 blocks, completing the fade-in.
    for (int b = 1; b < F / blockSize; ++b)
        runBlock();
    EXPECT_NEAR(buffer.getSample(0, blockSize - 1), 1.0f, 1e-3f);
    runBlock();
    EXPECT_NEAR(buffer.getSample(0, blockSize / 2), 1.0f, 1e-3f);
}

TEST(IirShifter, StateRoundTripsAndRefusesBadValues)
{
    std::atomic<double> rate{44100.0};
    IIR_SHIFTER source(&rate);
    source.tapType = tap_type::iir;
    source.params.freq = 321.0f;
    source.params.q = 1.5f;
    source.params.spread = -0.25f;
    source.isOn = true;
    source.useDryWet = false;
    source.evenIfSpectralOff = true;
    source.setPoles(17);
    juce::ValueTree node(KEYS::tap);
    source.save(node, nullptr);

    IIR_SHIFTER target(&rate);
    target.load(node);
    EXPECT_EQ(target.tapType.load(), tap_type::iir);
    EXPECT_FLOAT_EQ(target.params.freq.load(), 321.0f);
    EXPECT_FLOAT_EQ(target.params.q.load(), 1.5f);
    EXPECT_FLOAT_EQ(target.params.spread.load(), -0.25f);
    EXPECT_TRUE(target.isOn.load());
    EXPECT_FALSE(target.useDryWet.load());
    EXPECT_TRUE(target.evenIfSpectralOff.load());
    EXPECT_EQ(target.poles.load(), 17);
    // A load leaves fading set.
    EXPECT_TRUE(target.fading.load());

    juce::ValueTree bad(KEYS::tap);
    bad.setProperty(KEYS::POLES, 99, nullptr);
    bad.setProperty(KEYS::FREQ, "fast", nullptr);
    bad.setProperty(KEYS::TAP_TYPE, 7, nullptr);
    target.load(bad);
    // A pole count of 99 is clamped to 32, text in the frequency is refused, and tap type 7 is
    // refused.
    EXPECT_EQ(target.poles.load(), 32);                 // clamped to the banks' size
    EXPECT_FLOAT_EQ(target.params.freq.load(), 321.0f); // refused
    EXPECT_EQ(target.tapType.load(), tap_type::iir);    // not a kind: refused
}

TEST(IirShifter, RunAllocatesNothingAndStaysFiniteAtAnyBlockSize)
{
    // 32 kHz: the 20 kHz top cutoff would lie above Nyquist without the shifter's own clamp.
    Shifter s(32000.0, 4096);
    auto& sh = *s.shifter;
    sh.useDryWet = true;
    sh.params.freq = 20000.0f;
    sh.setPoles(32);
    juce::AudioBuffer<float> buffer(2, 4096);
    signals::NoiseSource noise(11, 1.0f);
    for (int kind : {tap_type::tpt, tap_type::iir})
        for (int n : {kestrun_limits::maxHostBlock, 1, 37, 512})
        {
            SCOPED_TRACE(juce::String(kind) + " / " + juce::String(n));
            sh.tapType = kind;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(c, i, noise.next());
            juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), 2, (size_t)n);
            alloc_counter::start();
            sh.run(block, 0.7f, false);
            // Channel 0 is then run again alone, with true as the last argument, so both paths are
            // counted.
            sh.run(block.getSingleChannelBlock(0), 0.7f, true);
            EXPECT_EQ(alloc_counter::stop(), 0u);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
        }
}
