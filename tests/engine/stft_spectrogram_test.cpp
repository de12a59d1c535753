/*
 * Tests the spectrogram's column feed, its tilt table, its colour mapping and the scope settings'
 * node save and load. The engine pushes columns onto a queue as hops are processed, and the tests
 * drain that queue with popColumn. A column appears only when the spectrogram is shown, a viewer
 * is attached and processing is on. A full queue drops columns. The tilt table must match pow(bin,
 * tilt) after construction, a stored tilt load and a size change.
 */
#include "support/stft_test_support.h"
#include <gtest/gtest.h>

using namespace stft_test;

TEST(StftSpectrogram, OneColumnPerProcessedHopOnlyWhileShownAndViewed)
{
    struct Case
    {
        bool show, viewer, process;
        int expectedColumns;
    };
    // 4096 samples at hop 512: 8 hops.
    const Case cases[] = {{true, true, true, 8},
                          {false, true, true, 0},
                          {true, false, true, 0},
                          {true, true, false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.show << c.viewer << c.process);
        auto d = makeEngine(2048, 4, 2, true);
        d->spectrogram.showSpectro = c.show;
        d->spectrogram.viewerAttached = c.viewer;
        d->stft.process = c.process;
        run(d->stft, noise(4096), 1000);
        int columns = 0;
        SPECTRO_COLUMN column;
        while (d->spectrogram.popColumn(column))
        {
            ++columns;
            const double loop = d->clocks.clocks[clock_role::host].cycleSamples;
            // The width is the host loop length counted in hops of 512: a loop of 88200 samples
            // gives lround(172.27) = 172 columns.
            EXPECT_EQ(column.width, (int)std::lround(loop / 512));
            EXPECT_GE(column.x, 0);
            // x is the column's place within one loop, so it stays in [0, width).
            EXPECT_LT(column.x, column.width);
            for (float v : column.level)
                ASSERT_TRUE(std::isfinite(v) && v >= 0.0f);
        }
        EXPECT_EQ(columns, c.expectedColumns);
    }
}

TEST(StftSpectrogram, FullQueueDropsColumnsInsteadOfWaiting)
{
    auto d = makeEngine(1024, 32, 2, true);
    d->spectrogram.showSpectro = true;
    d->spectrogram.viewerAttached = true;
    // Size 1024 with overlap 32 gives a hop of 32, so 6400 samples make 200 hops with no reader
    // draining the queue.
    run(d->stft, noise(32 * 200)); // 200 hops, nobody reading
    int columns = 0;
    SPECTRO_COLUMN column;
    while (d->spectrogram.popColumn(column))
        ++columns;
    EXPECT_GT(columns, 0);
    // Fewer than queueColumns come back, so the surplus was dropped rather than kept.
    EXPECT_LT(columns, SPECTROGRAM::queueColumns);
}

// The top rows of the spectrogram lie at or beyond the top bin (row 0 at +infinity): they read
// the top bin's magnitude and the tilt of that bin, whatever the FFT size.
TEST(StftSpectrogram, TopRowsTakeTheTopBinAndItsTilt)
{
    for (int fftSize : {2048, 16384})
    {
        SCOPED_TRACE(fftSize);
        auto d = makeEngine(fftSize, 4, 2, true);
        d->spectrogram.showSpectro = true;
        d->spectrogram.viewerAttached = true;
        run(d->stft, noise(fftSize * 2), 1000);
        SPECTRO_COLUMN column, last;
        int columns = 0;
        while (d->spectrogram.popColumn(column))
        {
            last = column;
            ++columns;
        }
        ASSERT_GT(columns, 0);
        const int numBins = d->stft.getNumBins();
        const int top = numBins - 1;
        // In mono the shown level uses twice channel 0's output magnitude.
        const float magnitude = 2.0f * d->stft.outMag[0][top]; // mono: twice channel 0
        ASSERT_GT(magnitude, 0.0f);
        // Tilt exponent 0.5 with the bin capped at 8191. At 2048 the top bin is 1024 and is used
        // as is; at 16384 it is 8192 and the cap applies.
        const float tilt = (float)std::pow((double)std::min(top, 8191), 0.5);
        // The expected level is sqrt(tilt × magnitude / numBins), with a relative tolerance of
        // 1e-5.
        EXPECT_NEAR(last.level[0], std::sqrt(tilt * magnitude / (float)numBins),
                    1e-5f * last.level[0]);
    }
}

// The tilt table follows the rule pow(bin, tilt) from construction on, and again after every
// change of the tilt or of the FFT size.
TEST(DisplayTilt, FilledAtConstructionAndOnEveryTiltOrFftSizeChange)
{
    // A bare DATA_MANAGER is used, so the table is checked as construction leaves it.
    auto d = std::make_unique<DATA_MANAGER>();
    auto expectTable = [&d](float tilt, int fftSize)
    {
        ASSERT_EQ(d->stft.getFftSize(), fftSize);
        for (int i = 0; i <= fftSize / 2; ++i)
            ASSERT_EQ(d->displayTilt[i].load(), (float)std::pow((double)i, (double)tilt))
                << "bin " << i;
    };
    {
        SCOPED_TRACE("new instance");
        expectTable(0.5f, 4096);
    }
    {
        SCOPED_TRACE("tilt loaded from a stored state");
        juce::ValueTree fft(KEYS::fft);
        fft.setProperty(KEYS::tilt_factor, 0.25, nullptr);
        d->fftSettings.load(fft, KIND_FULL);
        expectTable(0.25f, 4096);
    }
    {
        SCOPED_TRACE("FFT size 16k");
        d->stft.configure(16384, 16, 2);
        expectTable(0.25f, 16384);
    }
    {
        // pow(0, 0) is 1 in C++, so with tilt 0 bin 0 is 1 like every other bin.
        SCOPED_TRACE("tilt 0: every bin 1, bin 0 included");
        juce::ValueTree fft(KEYS::fft);
        fft.setProperty(KEYS::tilt_factor, 0.0, nullptr);
        d->fftSettings.load(fft, KIND_FULL);
        d->stft.applyPendingSettingsNow(); // the load may ask for its own framing
        expectTable(0.0f, d->stft.getFftSize());
    }
}

TEST(StftSpectrogram, ColoursFollowTheLevel)
{
    // Silence: hue 0.8 at brightness 0, blended a quarter toward 0xff303030.
    EXPECT_EQ(SPECTROGRAM::colourFor(0.0f), 0xff0c0c0cu);
    // NaN is shown as silence.
    EXPECT_EQ(SPECTROGRAM::colourFor(std::nanf("")), 0xff0c0c0cu);
    // Full level: hue clamps at 0.1 (orange-red), brightness 1.
    const uint32_t loud = SPECTROGRAM::colourFor(5.0f);
    EXPECT_EQ(loud >> 24, 0xffu);
    // The red channel is 0.75 × 255 + 0.25 × 0x30 = 191.25 + 12, which rounds to 203.
    EXPECT_EQ((loud >> 16) & 0xff, (uint32_t)std::lround((0.75 + 0.25 * 0x30 / 255.0) * 255));
    // Green above blue is the orange-red hue.
    EXPECT_GT((loud >> 8) & 0xff, loud & 0xff);
}

TEST(ScopeSettings, NodeRoundTripsInStoredOrderAndKeepsMissingKeys)
{
    SCOPE_SETTINGS a;
    a.syncChoice = 3;
    a.chanChoice = scope_chan_mode::midSide;
    a.scale = 0.5f;
    a.showTransport = true;
    a.showMain = false;
    a.showSum = true;
    a.hzMode = true;
    juce::ValueTree node(KEYS::scope);
    a.save(node, nullptr);
    // Eight properties in this order. SHOW_SC is saved though a never set it, and it reloads as
    // true.
    const char* order[] = {"SYNC_CHOICE", "CHAN_CHOICE", "SCALE",    "SHOW_TRANSPORT",
                           "SHOW_MAIN",   "SHOW_SC",     "SHOW_SUM", "HZ_MODE"};
    ASSERT_EQ(node.getNumProperties(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(node.getPropertyName(i).toString(), order[i]);

    SCOPE_SETTINGS b;
    b.load(juce::ValueTree::fromXml(node.toXmlString()));
    EXPECT_EQ(b.syncChoice, 3);
    EXPECT_EQ(b.chanChoice, scope_chan_mode::midSide);
    EXPECT_FLOAT_EQ(b.scale, 0.5f);
    EXPECT_TRUE(b.showTransport);
    EXPECT_FALSE(b.showMain);
    EXPECT_TRUE(b.showSc);
    EXPECT_TRUE(b.showSum);
    EXPECT_TRUE(b.hzMode);

    juce::ValueTree partial(KEYS::scope);
    // CHAN_CHOICE 99 is past the channel modes and must be brought into range. The NaN SCALE is
    // refused, leaving the default 0.9.
    partial.setProperty(KEYS::CHAN_CHOICE, 99, nullptr);
    partial.setProperty(KEYS::SCALE, std::nan(""), nullptr);
    SCOPE_SETTINGS c;
    c.load(partial);
    EXPECT_EQ(c.syncChoice, defaultSyncIndex) << "missing: unchanged";
    EXPECT_GE(c.chanChoice, 0);
    EXPECT_LT(c.chanChoice, scope_chan_mode::count)
        << "an index past the channel modes never reaches the scope";
    EXPECT_FLOAT_EQ(c.scale, 0.9f) << "not a number: refused";
}
