// Envelope follower: ballistics, source choice, inversion, pre-filter and its stored settings.

#include "engine/env_follower.h"
#include "basics/keys.h"
#include "support/alloc_counter.h"
#include "support/signals.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Gives each test its own heap-held follower, prepared at the test's rate. Source, inversion and
// gain are set before prepare runs. The 4096 maximum block covers the largest block any test here
// passes.
struct Follower
{
    std::unique_ptr<TENV_FOLLOWER> f = std::make_unique<TENV_FOLLOWER>();

    explicit Follower(double rate, int source = TENV_FOLLOWER::MAIN, bool inverted = false,
                      float gain = 1.0f)
    {
        f->audioSrc = source;
        f->inverted = inverted;
        f->gain = gain;
        f->prepare({rate, 4096, 2});
    }
    // Forwards to the held follower, so tests write f->field as if they held the follower itself.
    TENV_FOLLOWER* operator->() { return f.get(); }
};

// Four channels: main pair then side-chain pair, each filled by its own generator.
template <typename Main, typename Side>
juce::AudioBuffer<float> block(int n, int channels, Main main, Side side, int offset = 0)
{
    // Channels 0 and 1 take main, and every channel from 2 on takes side; with two channels the
    // side generator is never called. The offset lets consecutive blocks continue one signal:
    // block b of 1024 samples starts at b * 1024, so a sine runs on without a phase jump.
    juce::AudioBuffer<float> b(channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample(ch, i, ch < 2 ? main(offset + i) : side(offset + i));
    return b;
}

// A generator that can fill either the main or the side-chain pair.
float silence(int)
{
    return 0.0f;
}

// RMS gain of the pre-filter for a sine at hz, after its transient has died away.
double filterGain(ENV_PRE_FILTER& filter, double rate, double hz)
{
    // Clears the state left by any earlier tone so each measurement starts from rest.
    filter.reset();
    const auto x = signals::sine(48000, hz, rate, 1.0f);
    // The copy is filtered in place, while x stays untouched as the reference.
    std::vector<float> y = x;
    filter.process(y.data(), (int)y.size());
    double in = 0.0, out = 0.0;
    // Only the second half is summed, leaving 24000 samples (0.25 s at 96 kHz) for the transient.
    // The square root of the energy ratio is the RMS gain; for example, a -3 dB corner gives about
    // 0.708.
    for (size_t i = x.size() / 2; i < x.size(); ++i)
    {
        in += (double)x[i] * x[i];
        out += (double)y[i] * y[i];
    }
    return std::sqrt(out / in);
}
} // namespace

TEST(EnvFollower, StepResponseFollowsTheAttackTimeAt48k)
{
    Follower f(48000.0);
    f->attackMs = 1.0f;
    // Recomputes the ballistics from the new attackMs before the block runs.
    f->updateTimes();
    // A DC step of 0.25 per channel sums to 0.5.
    f->process(block(
                   512, 2, [](int) { return 0.25f; }, silence),
               false);

    // Each step closes the gap by the attack coefficient exp(-2 pi 1000 / (48000 * 1 ms)).
    const double c = std::exp(-2.0 * pi * 1000.0 / 48000.0);
    for (int n : {0, 1, 7, 30})
    {
        SCOPED_TRACE(n);
        EXPECT_NEAR(f->env[n], 0.5 * (1.0 - std::pow(c, n + 1)), 1e-5); // float recursion vs double
    }
    // One time constant (48 / 2 pi = 7.6 samples) reaches 1 - 1/e of the level.
    int crossing = 0;
    // Walks to the first sample at or above 0.5 * (1 - 1/e), about 0.316. The expected index is
    // 7.64, checked to within one sample.
    while (f->env[crossing] < 0.5f * (1.0f - std::exp(-1.0f)))
        ++crossing;
    EXPECT_NEAR(crossing, 48.0 / (2.0 * pi), 1.0);
    // After 512 steps c^512 is negligible, so the level has reached the summed 0.5.
    EXPECT_NEAR(f->env[511], 0.5f, 1e-6f);
}

TEST(EnvFollower, FullScaleSineSaturatesAndSilenceReleases)
{
    for (bool inverted : {false, true})
    {
        SCOPED_TRACE(inverted ? "inverted" : "plain");
        // The inverted follower is expected to report the mirror image: 0 at full scale and 1 in
        // silence.
        Follower f(44100.0, TENV_FOLLOWER::MAIN, inverted, 2.0f);
        const auto sine = [](int i) { return (float)std::sin(2.0 * pi * 440.0 * i / 44100.0); };
        // Four 1024-sample blocks are about 93 ms at 44.1 kHz.
        for (int b = 0; b < 4; ++b)
            f->process(block(1024, 2, sine, silence, b * 1024), false);
        // Peaks near 2 times gain 2 clamp to full scale between the peaks too (30 ms release).
        EXPECT_FLOAT_EQ(f->env[1023], inverted ? 0.0f : 1.0f);

        // Silence: after ten release times (30 ms) the level is gone.
        for (int b = 0; b < 32; ++b)
            f->process(block(1024, 2, silence, silence), false);
        // The 32 silent blocks span 32768 samples, about 743 ms.
        EXPECT_NEAR(f->env[1023], inverted ? 1.0f : 0.0f, 1e-4f);
    }
}

TEST(EnvFollower, ChoosesSideChainOnlyWhenItIsThere)
{
    // Each row gives a source choice, whether the host reports a side-chain, how many channels the
    // buffer has, and which pair carries the constant. expectLevel says whether the follower
    // should see that constant.
    struct Row
    {
        const char* name;
        int source;
        bool sidechainAvailable;
        int channels;
        bool signalOnMain;
        bool expectLevel;
    };
    // Fallback cases: a SIDECHAIN source with no side-chain connected, or with only two channels
    // in the buffer, is expected to read the main pair.
    const Row rows[] = {
        {"side-chain follows the side-chain", TENV_FOLLOWER::SIDECHAIN, true, 4, false, true},
        {"side-chain ignores the main input", TENV_FOLLOWER::SIDECHAIN, true, 4, true, false},
        {"side-chain disconnected falls back to main", TENV_FOLLOWER::SIDECHAIN, false, 4, true,
         true},
        {"side-chain without its channels falls back", TENV_FOLLOWER::SIDECHAIN, true, 2, true,
         true},
        {"main ignores the side-chain", TENV_FOLLOWER::MAIN, true, 4, false, false},
        {"main follows main", TENV_FOLLOWER::MAIN, true, 4, true, true},
    };
    const auto loud = [](int) { return 0.5f; };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Follower f(48000.0, row.source);
        // 0.5 on both channels of a pair sums to 1, which is the level that expectLevel true asks
        // for.
        const auto b = row.signalOnMain ? block(2048, row.channels, loud, silence)
                                        : block(2048, row.channels, silence, loud);
        f->process(b, row.sidechainAvailable);
        // 2048 samples at 48 kHz is about 43 ms; the last sample must have settled to within 1e-4.
        EXPECT_NEAR(f->env[2047], row.expectLevel ? 1.0f : 0.0f, 1e-4f);
    }
}

TEST(EnvFollower, PreFilterShapesTheDetectedLevel)
{
    // Each row gives a filter kind, its design frequency, a test tone, and the accepted window in
    // dB.
    struct Row
    {
        const char* name;
        int type;
        float freq;
        double tone;
        double minDb, maxDb;
    };
    // Q 0.707: the low- and high-pass are -3 dB at the corner, the band-pass 0 dB at its centre;
    // 0.05 dB covers the float design. Two decades or more away, 12 dB per octave is far below -50.
    const Row rows[] = {
        {"LP passes lows", ENV_PRE_FILTER::LP, 1000.0f, 50.0, -0.05, 0.05},
        {"LP corner", ENV_PRE_FILTER::LP, 1000.0f, 1000.0, -3.06, -2.96},
        {"LP stops highs", ENV_PRE_FILTER::LP, 200.0f, 8000.0, -200.0, -50.0},
        {"HP corner", ENV_PRE_FILTER::HP, 1000.0f, 1000.0, -3.06, -2.96},
        {"HP stops lows", ENV_PRE_FILTER::HP, 2000.0f, 50.0, -200.0, -50.0},
        {"BP centre", ENV_PRE_FILTER::BP, 1000.0f, 1000.0, -0.05, 0.05},
    };
    // Running both rates checks that the design follows the sample rate rather than fixed
    // coefficients.
    for (double rate : {44100.0, 96000.0})
        for (const auto& row : rows)
        {
            SCOPED_TRACE(juce::String(row.name) + " @ " + juce::String(rate));
            ENV_PRE_FILTER filter;
            filter.type = row.type;
            // type and activeType are set together; the load test later reports the loaded kind
            // through activeType.
            filter.activeType = row.type;
            filter.freq = row.freq;
            filter.design(rate);
            const double db =
                juce::Decibels::gainToDecibels(filterGain(filter, rate, row.tone), -200.0);
            EXPECT_GE(db, row.minDb);
            EXPECT_LE(db, row.maxDb);
        }
}

TEST(EnvFollower, PreparingAtANewRateRedesignsThePreFilter)
{
    Follower f(48000.0);
    f->preFilter.freq = 1000.0f;
    f->preFilter.update();
    f->process(block(16, 2, silence, silence), false); // applies the design at 48 kHz
    // Coefficients left at 48 kHz would put the corner at 2 kHz when run at 96 kHz, so 1000 Hz
    // would not read -3 dB.
    f->prepare({96000.0, 512, 2});
    EXPECT_NEAR(juce::Decibels::gainToDecibels(filterGain(f->preFilter, 96000.0, 1000.0)), -3.01,
                0.05);
}

TEST(EnvFollower, StoredFilterSettingsAlwaysGiveAStableFilter)
{
    struct Row
    {
        const char* freq;
        const char* q;
        int type;
    };
    // Values are stored as text, as a saved state may hold them. They cover huge, zero, negative,
    // nan, inf and tiny frequencies and Q values.
    const Row rows[] = {
        {"1e9", "0.707", ENV_PRE_FILTER::LP}, {"20000", "0", ENV_PRE_FILTER::HP},
        {"-40", "-3", ENV_PRE_FILTER::BP},    {"nan", "inf", ENV_PRE_FILTER::LP},
        {"20000", "1e6", ENV_PRE_FILTER::BP}, {"0.0001", "1e-9", ENV_PRE_FILTER::HP}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.freq) + " / " + row.q);
        // Nyquist is 11025 Hz at this rate.
        Follower f(22050.0); // 20 kHz lies past Nyquist here
        juce::ValueTree node(KEYS::env);
        node.setProperty(KEYS::USE_PRE_FILTER, true, nullptr);
        node.setProperty(KEYS::TYPE_CHOICE, row.type, nullptr);
        node.setProperty(KEYS::FREQ, row.freq, nullptr);
        node.setProperty(KEYS::Q, row.q, nullptr);
        f->load(node);

        // An impulse into the filter must decay: bounded and finite.
        juce::AudioBuffer<float> impulse(2, 4096);
        impulse.clear();
        impulse.setSample(0, 0, 1.0f);
        f->process(impulse, false);
        // The test reads monoBuffer as the pre-filtered mono signal. Its second half must be
        // finite and below 1e-3.
        const float* tail = f->monoBuffer.getReadPointer(0);
        float peak = 0.0f;
        for (int i = 2048; i < 4096; ++i)
        {
            ASSERT_TRUE(std::isfinite(tail[i]));
            peak = std::max(peak, std::abs(tail[i]));
        }
        EXPECT_LT(peak, 1e-3f);
        // Every envelope sample must also stay in the 0 to 1 range.
        for (float e : f->env)
            ASSERT_TRUE(e >= 0.0f && e <= 1.0f);
    }
}

TEST(EnvFollower, SettingsSurviveSaveAndLoadAndMissingKeysKeepValues)
{
    Follower a(48000.0);
    a->on = true;
    a->audioSrc = TENV_FOLLOWER::SIDECHAIN;
    a->gain = 4.5f;
    a->attackMs = 3.0f;
    a->releaseMs = 120.0f;
    a->inverted = false;
    a->preFilter.usePreFilter = true;
    a->preFilter.type = ENV_PRE_FILTER::BP;
    a->preFilter.freq = 750.0f;
    a->preFilter.q = 2.0f;
    a->route(MOD_SHAPER).affects = true;
    a->route(MOD_SHAPER).vmax = 0.5f;
    juce::ValueTree node(KEYS::env);
    a->save(node, nullptr);

    Follower b(48000.0);
    b->load(node);
    EXPECT_TRUE(b->on.load());
    EXPECT_EQ(b->audioSrc.load(), TENV_FOLLOWER::SIDECHAIN);
    EXPECT_FLOAT_EQ(b->gain.load(), 4.5f);
    EXPECT_FLOAT_EQ(b->attackMs.load(), 3.0f);
    EXPECT_FLOAT_EQ(b->releaseMs.load(), 120.0f);
    EXPECT_FALSE(b->inverted.load());
    EXPECT_TRUE(b->preFilter.usePreFilter.load());
    // The loaded filter kind is read back through activeType, not type.
    EXPECT_EQ(b->preFilter.activeType.load(), ENV_PRE_FILTER::BP);
    EXPECT_FLOAT_EQ(b->preFilter.freq.load(), 750.0f);
    EXPECT_FLOAT_EQ(b->preFilter.q.load(), 2.0f);
    EXPECT_TRUE(b->route(MOD_SHAPER).affects.load());
    EXPECT_FLOAT_EQ(b->route(MOD_SHAPER).vmax.load(), 0.5f);

    // New times take effect in the next block: the first step of a 3 ms attack on a level of 1.
    b->preFilter.usePreFilter = false;
    b->process(block(
                   64, 2, [](int) { return 0.5f; }, silence),
               false);
    // Trace: the two channels of 0.5 sum to 1 and gain 4.5 scales that. The 3 ms coefficient is
    // exp(-0.0436), about 0.957, so the first step is 4.5 * 0.043, about 0.192.
    EXPECT_NEAR(b->env[0], 4.5 * (1.0 - std::exp(-2.0 * pi * 1000.0 / (48000.0 * 3.0))), 1e-5);

    Follower c(48000.0);
    c->gain = 7.0f;
    // A node with no properties must leave the existing gain of 7 alone.
    c->load(juce::ValueTree(KEYS::env));
    EXPECT_FLOAT_EQ(c->gain.load(), 7.0f);
}

TEST(EnvFollower, ProcessingAllocatesNothing)
{
    Follower f(48000.0, TENV_FOLLOWER::SIDECHAIN);
    f->preFilter.usePreFilter = true;
    f->preFilter.update();
    f->updateTimes();
    // A sawtooth with a 50-sample period on main, into a SIDECHAIN follower.
    const auto b = block(
        4096, 4, [](int i) { return (float)(i % 50) / 50.0f; }, silence);
    alloc_counter::start();
    // Both the side-chain-present and fallback paths run inside the counted span.
    f->process(b, true);
    f->process(b, false);
    EXPECT_EQ(alloc_counter::stop(), 0u);
}

TEST(EnvFollower, RoutedOutputsLagByTheirRingLengthsLessOne)
{
    Follower f(48000.0);
    f->attackMs = 0.0f; // follows at once, so the envelope is a clean step
    f->updateTimes();
    // The two routed outputs read from rings of 300 and 100 samples.
    f->alignedDelay.setLength(300);
    f->spectralDelay.setLength(100);
    auto& vol = f->route(MOD_VOL);
    vol.affects = true;
    vol.vmin = 0.0f;
    vol.vmax = 1.0f;

    // A silent first block fills both rings with zeros, so the step in the next block is the first
    // non-zero entry.
    f->process(block(512, 2, silence, silence), false);
    f->process(block(
                   512, 2, [](int) { return 0.5f; }, silence),
               false);
    // With zero attack and gain 1, the summed 0.5 + 0.5 appears in full at sample 0.
    ASSERT_FLOAT_EQ(f->env[0], 1.0f);

    for (int i : {0, 98, 99, 298, 299, 511})
    {
        SCOPED_TRACE(i);
        // With vmin 0 and vmax 1 the route passes the envelope straight through. The aligned read
        // (true) rises at index 299 = 300 - 1, and the other read rises at 99 = 100 - 1.
        EXPECT_FLOAT_EQ(f->getSampleValue(MOD_VOL, i, true), i >= 299 ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(f->getSampleValue(MOD_VOL, i, false), i >= 99 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(f->getSampleValue(MOD_PHASE, 400, false), 0.0f); // not routed
    EXPECT_FLOAT_EQ(f->getCurrentValue(MOD_VOL), 1.0f);
}
