// Spectral settings: the "fft" node, what a slot switch takes, and reconfiguration requests.

#include "basics/keys.h"
#include "core/pgm_manager.h"
#include "engine/stft.h"
#include "engine/stft_settings.h"
#include "support/engine_fixture.h"
#include <gtest/gtest.h>
#include <memory>

namespace
{
// The settings wired to their engine inside a new instance.
struct Fixture
{
    // Each Fixture builds a whole instance; the engine and settings references point into it, so
    // they live as long as d.
    std::unique_ptr<DATA_MANAGER> d = makeEngine();
    STFT_ENGINE& engine = d->stft;
    STFT_SETTINGS& settings = d->fftSettings;
};

// What the engine is heading for: the pending request, or the framing in force.
struct Target
{
    int fft = 0, overlap = 0, window = 0;
};
Target target(const STFT_ENGINE& e)
{
    Target t;
    // The engine reports its pending framing if one is queued, otherwise the one in force. This
    // lets tests see what a settings load asked for without running audio.
    e.getTargetSettings(t.fft, t.overlap, t.window);
    return t;
}

juce::ValueTree savedNode(const STFT_SETTINGS& s)
{
    juce::ValueTree node(KEYS::fft);
    s.save(node, nullptr);
    // The node goes through XML text and back, so the loads below see values re-parsed from text
    // as stored state would be.
    return juce::ValueTree::fromXml(node.toXmlString());
}
} // namespace

TEST(StftSettings, ANewInstanceFramesAt4096ByHop256InMonoAndStoresThreeBands)
{
    Fixture f;
    const auto t = target(f.engine);
    EXPECT_EQ(t.fft, 4096);
    EXPECT_EQ(t.overlap, 16) << "a hop of 256";
    EXPECT_EQ(t.window, 2) << "HANN";

    const auto node = savedNode(f.settings);
    // The choice indexes follow the sizes: choice 3 gives 4096 here, choice 0 gives 512 and choice
    // 5 gives 16384. Each step doubles the size.
    EXPECT_EQ((int)node[KEYS::FFT_SIZE_CHOICE], 3);
    EXPECT_EQ(STFT_SETTINGS::fftSizeOfChoice((int)node[KEYS::FFT_SIZE_CHOICE]), 4096);
    EXPECT_EQ((int)node[KEYS::HOP_SIZE_CHOICE], 3);
    // The hop is fft size over overlap: 4096 / 16 = 256.
    EXPECT_EQ(f.settings.getHopSize(), 256);
    EXPECT_EQ((int)node[KEYS::WIN_CHOICE], 2);
    EXPECT_TRUE((bool)node[KEYS::IS_MONO]);
    const auto bands = node.getChildWithName(KEYS::bands);
    // The bands are a child node, not properties of the fft node, so they are looked up by name.
    EXPECT_DOUBLE_EQ((double)bands[KEYS::cross_slope], 0.25);
    const double edgesHz[] = {200.0, 2000.0, 22050.0};
    ASSERT_EQ(bands.getNumChildren(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ((double)bands.getChildWithName(KEYS::band[(size_t)i])[KEYS::Hz],
                         edgesHz[i]);

    // The display range's gains follow its decibels: -80 dB is 1e-4, -60 dB 1e-3.
    EXPECT_NEAR(f.settings.minScreenGain.load(), 1e-4f, 1e-9f);
    f.settings.minScreenDb = -60.0f;
    // The gains are only recomputed here, not on assignment. A change to minScreenDb needs this
    // call before minScreenGain reflects 10^(dB/20): -60 dB gives 1e-3.
    f.settings.updateDerivedGains();
    EXPECT_NEAR(f.settings.minScreenGain.load(), 1e-3f, 1e-8f);
}

TEST(StftSettings, NodeRoundTripsInStoredOrder)
{
    Fixture a;
    auto& s = a.settings;
    s.eqMaxDb = 12.0f;
    s.minScreenDb = -100.0f;
    s.maxScreenDb = 6.0f;
    s.tiltFactor = 0.25f;
    s.avgMagSpeed = 0.3f;
    s.fftSizeChoice = 5;
    // Hop choice 7 gives a hop of 4096, so against size 16384 the overlap is 4. This is checked on
    // the loaded side.
    s.hopSizeChoice = 7;
    s.winChoice = 4;
    s.isMono = false;
    s.cutoffFader = -0.5f;
    s.bandSplit.crossSlope = 0.5f;
    s.bandSplit.edges[1].freq = 3000.0f;
    auto node = savedNode(s);

    const char* order[] = {"EQ_max_db",     "min_screen_db",   "max_screen_db",   "tilt_factor",
                           "avg_mag_speed", "FFT_SIZE_CHOICE", "HOP_SIZE_CHOICE", "WIN_CHOICE",
                           "IS_MONO",       "cutoff_fader"};
    // Ten properties and no more: the band edges go into the bands child, not among the
    // properties.
    ASSERT_EQ(node.getNumProperties(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(node.getPropertyName(i).toString(), order[i]);
    EXPECT_DOUBLE_EQ(
        (double)node.getChildWithName(KEYS::bands).getChildWithName(KEYS::band_1)[KEYS::Hz],
        3000.0);

    Fixture b;
    b.settings.load(node, KIND_PRESET);
    EXPECT_FLOAT_EQ(b.settings.eqMaxDb.load(), 12.0f);
    EXPECT_FLOAT_EQ(b.settings.minScreenDb.load(), -100.0f);
    // maxScreenDb 6 becomes 10^(6/20) ≈ 1.9952623 on load, so the derived gains are refreshed by
    // load itself.
    EXPECT_NEAR(b.settings.maxScreenGain.load(), 1.9952623f, 1e-6f);
    EXPECT_EQ(b.settings.getFftSize(), 16384);
    EXPECT_EQ(b.settings.getHopSize(), 4096);
    EXPECT_EQ(b.settings.overlap, 4);
    EXPECT_FALSE(b.settings.isMono.load());
    EXPECT_FLOAT_EQ(b.settings.cutoffFader.load(), -0.5f);
    EXPECT_FLOAT_EQ(b.settings.bandSplit.crossSlope.load(), 0.5f);
    EXPECT_FLOAT_EQ(b.settings.bandSplit.edges[1].freq.load(), 3000.0f);
    // The load also forwards size, overlap and window to the engine as its target framing.
    EXPECT_EQ(target(b.engine).fft, 16384);
    EXPECT_EQ(target(b.engine).overlap, 4);
    EXPECT_EQ(target(b.engine).window, 4);
}

TEST(StftSettings, SameConfigurationRequestsNothing)
{
    Fixture a;
    // Reloading a node saved from the same settings must not queue a reconfiguration, since
    // nothing changed.
    a.settings.load(savedNode(a.settings), KIND_HOST);
    EXPECT_FALSE(a.engine.isPending());
}

TEST(StftSettings, SlotSwitchKeepsTheEngineConfigurationAndDisplay)
{
    Fixture src;
    src.settings.fftSizeChoice = 0;
    src.settings.hopSizeChoice = 0;
    src.settings.winChoice = 0;
    src.settings.isMono = false;
    src.settings.tiltFactor = 0.9f;
    src.settings.minScreenDb = -30.0f;
    src.settings.eqMaxDb = 24.0f;
    src.settings.cutoffFader = 0.75f;
    src.settings.bandSplit.edges[0].freq = 150.0f;

    Fixture dst;
    // On a slot load the framing, mono flag, tilt and screen range stay at the destination's
    // defaults. eqMaxDb, cutoffFader and the band edges still come from the source.
    dst.settings.load(savedNode(src.settings), KIND_SLOT);
    EXPECT_EQ(dst.settings.getFftSize(), 4096);
    EXPECT_EQ(dst.settings.getHopSize(), 256);
    EXPECT_EQ(dst.settings.winChoice.load(), 2);
    EXPECT_TRUE(dst.settings.isMono.load());
    EXPECT_FLOAT_EQ(dst.settings.tiltFactor.load(), 0.5f);
    EXPECT_FLOAT_EQ(dst.settings.minScreenDb.load(), -80.0f);
    // The framing stays unchanged, so no reconfiguration is pending.
    EXPECT_FALSE(dst.engine.isPending());
    EXPECT_FLOAT_EQ(dst.settings.eqMaxDb.load(), 24.0f);
    EXPECT_FLOAT_EQ(dst.settings.cutoffFader.load(), 0.75f);
    EXPECT_FLOAT_EQ(dst.settings.bandSplit.edges[0].freq.load(), 150.0f);
}

TEST(StftSettings, StoredChoicesOutsideTheirRangesNeverReachTheEngine)
{
    struct Row
    {
        const char* name;
        juce::var fft, hop, window;
        int wantFft, wantOverlap, wantWindow;
    } rows[] = {
        {"choices past the tables clamp", 99, 99, 99, 16384, 4, 4},
        {"negative choices clamp to the first", -3, -3, -3, 512, 16, 0},
        {"hop not below the size becomes half of it", 0, 5, 1, 512, 2, 1},
        {"text choices are ignored", "big", "small", "hann", 4096, 16, 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fixture f;
        juce::ValueTree node(KEYS::fft);
        node.setProperty(KEYS::FFT_SIZE_CHOICE, row.fft, nullptr);
        node.setProperty(KEYS::HOP_SIZE_CHOICE, row.hop, nullptr);
        node.setProperty(KEYS::WIN_CHOICE, row.window, nullptr);
        f.settings.load(node, KIND_PRESET);
        EXPECT_EQ(f.settings.getFftSize(), row.wantFft);
        EXPECT_EQ(f.settings.overlap, row.wantOverlap);
        EXPECT_EQ(f.settings.winChoice.load(), row.wantWindow);
        EXPECT_EQ(target(f.engine).fft, row.wantFft);
        // Whatever was stored, the engine's overlap stays positive, so hop = size / overlap is
        // always defined.
        EXPECT_GT(target(f.engine).overlap, 0);
    }
}

TEST(StftSettings, BandsAreOptionalAndUnsoundValuesRefused)
{
    Fixture f;
    juce::ValueTree node(KEYS::fft);
    node.setProperty(KEYS::EQ_max_db, std::numeric_limits<double>::quiet_NaN(), nullptr);
    node.setProperty(KEYS::cutoff_fader, 4.0, nullptr);
    f.settings.load(node, KIND_HOST);
    // The NaN is refused and the default 18 stays; 4.0 for cutoffFader is clamped to 1.
    EXPECT_FLOAT_EQ(f.settings.eqMaxDb.load(), 18.0f);
    EXPECT_FLOAT_EQ(f.settings.cutoffFader.load(), 1.0f);
    EXPECT_FLOAT_EQ(f.settings.bandSplit.edges[2].freq.load(), 22050.0f)
        << "no bands child: unchanged";

    auto bands = node.getOrCreateChildWithName(KEYS::bands, nullptr);
    // The text "inf" is refused for edge 0, which keeps 200 Hz. Edge 1's valid 900 Hz is still
    // taken in the same load.
    bands.getOrCreateChildWithName(KEYS::band_0, nullptr).setProperty(KEYS::Hz, "inf", nullptr);
    bands.getOrCreateChildWithName(KEYS::band_1, nullptr).setProperty(KEYS::Hz, 900.0, nullptr);
    f.settings.load(node, KIND_HOST);
    EXPECT_FLOAT_EQ(f.settings.bandSplit.edges[0].freq.load(), 200.0f);
    EXPECT_FLOAT_EQ(f.settings.bandSplit.edges[1].freq.load(), 900.0f);
}

TEST(StftSettings, SortingKeepsTheLowerEdgeFirst)
{
    BAND_SPLIT b;
    b.edges[0].freq = 2500.0f;
    // Edge 0 at 2500 Hz sits above edge 1 at 2000 Hz, so sorting swaps them to keep the edges
    // ascending.
    b.sortEdges();
    EXPECT_FLOAT_EQ(b.edges[0].freq.load(), 2000.0f);
    EXPECT_FLOAT_EQ(b.edges[1].freq.load(), 2500.0f);
}
