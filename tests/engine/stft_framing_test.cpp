#include "support/sample_checks.h"
#include "support/stft_test_support.h"
#include "support/alloc_counter.h"
#include <gtest/gtest.h>
#include <array>
#include <chrono>
#include <thread>

using namespace stft_test;

// An impulse comes out exactly N samples later, whatever the size, the hop, the block size
// and whether the per-bin pass runs.
TEST(StftFraming, ImpulseComesOutExactlyOneFftSizeLater)
{
    auto d = makeEngine();
    auto& stft = d->stft;
    constexpr int impulseAt = 100;
    for (int n : {512, 1024, 2048, 4096, 8192, 16384})
        for (int hop : {32, 256, n / 2})
            for (bool process : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << "N " << n << " hop " << hop << " process " << process);
                stft.configure(n, n / hop, 2);
                ASSERT_EQ(stft.getFftSize(), n);
                ASSERT_EQ(stft.getHopSize(), hop);
                ASSERT_FALSE(stft.isPending());
                stft.process = process;
                const int length = impulseAt + n + 2 * hop + 1;
                Stereo in{std::vector<float>((size_t)length), std::vector<float>((size_t)length)};
                in.left[impulseAt] = 1.0f;
                in.right[impulseAt] = -1.0f;
                const auto out = run(stft, in, 333);
                int peak = 0;
                for (int i = 1; i < length; ++i)
                    if (std::abs(out.left[(size_t)i]) > std::abs(out.left[(size_t)peak]))
                        peak = i;
                EXPECT_EQ(peak, impulseAt + n);
                // Hann frames at overlap 2 sum to between 0.5 and 1; no other sample may carry
                // more than transform rounding.
                EXPECT_GT(out.left[(size_t)peak], 0.45f);
                EXPECT_LT(out.right[(size_t)peak], -0.45f);
                EXPECT_TRUE(sample_checks::everySample(
                    length,
                    [&](int i) { return i == peak || std::abs(out.left[(size_t)i]) < 1e-4f; },
                    [&](int i) { return testing::Message() << out.left[(size_t)i]; }));
            }
}

// RECT at any overlap, and HANN at overlap 4 and more, add back to the input itself.
TEST(StftFraming, RectAndOverlappedHannReconstructTheInput)
{
    struct Case
    {
        int n, overlap, window;
        double tolerance; // HANN's symmetric form leaves a small ripple at low overlap
    };
    const std::array<Case, 6> cases{{{1024, 2, 0, 1e-5},
                                     {2048, 4, 0, 1e-5},
                                     {4096, 16, 0, 1e-5},
                                     {1024, 4, 2, 3e-3},
                                     {4096, 8, 2, 1e-3},
                                     {4096, 32, 2, 1e-3}}};
    auto d = makeEngine();
    auto& stft = d->stft;
    for (const auto& c : cases)
        for (bool process : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "N " << c.n << " overlap " << c.overlap << " window "
                                            << c.window << " process " << process);
            stft.configure(c.n, c.overlap, c.window);
            stft.process = process;
            const int length = 3 * c.n;
            const auto in = noise(length);
            const auto out = run(stft, in, 500);
            double worst = 0.0;
            for (int i = c.n; i < length; ++i)
            {
                worst = std::max(
                    worst, (double)std::abs(out.left[(size_t)i] - in.left[(size_t)(i - c.n)]));
                worst = std::max(
                    worst, (double)std::abs(out.right[(size_t)i] - in.right[(size_t)(i - c.n)]));
            }
            EXPECT_LT(worst, c.tolerance);
            // The first N samples come from empty rings (up to transform rounding).
            EXPECT_LE(maxAbsDiff(out.left, std::vector<float>((size_t)length), 0, c.n),
                      process ? 1e-6 : 0.0);
        }
}

TEST(StftFraming, MonoCopiesChannelZeroToBoth)
{
    auto d = makeEngine(1024, 4, 2, true);
    auto in = noise(4096);
    const auto out = run(d->stft, in);
    EXPECT_EQ(out.left, out.right);
    EXPECT_LT(
        maxAbsDiff(std::vector<float>(out.left.begin() + 1024, out.left.end()), in.left, 0, 3072),
        1e-4);
}

// Switched on mid-stream, mono gives both channels channel 0's output from the first mono hop
// on, frames of stereo hops still in the rings included; and switched off, the channels part
// again. Sizes where hops run alone and where two hops run at once, serially and in parallel.
TEST(StftFraming, MonoSwitchedOnMidStreamCopiesChannelZeroFromItsFirstHop)
{
    for (int n : {1024, 16384})
        for (bool serial : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "N " << n << " serial " << serial);
            auto d = makeEngine(n, n / 32, 2, false);
            d->stft.channelPair().setSerial(serial);
            d->curves[curve_role::phase].isOn = true;
            d->firPhase.firOn = true;
            d->firPhase.generalL = 40.0f;
            const int block = 512, hop = 32, length = 5 * n;
            const int monoFrom = 2 * n, monoTo = 3 * n;
            auto in = noise(length, 5);
            for (int start = 0; start < length; start += block)
            {
                d->fftSettings.isMono = start >= monoFrom && start < monoTo;
                d->stft.processSamples(in.left.data() + start, in.right.data() + start, block);
            }
            // The first mono hop falls within one hop of the switch; its cells follow it.
            const auto differs = [&](int from, int to)
            { return maxAbsDiff(in.left, in.right, from, to); };
            EXPECT_GT(differs(monoFrom - block, monoFrom), 1e-3);
            EXPECT_EQ(differs(monoFrom + hop, monoTo), 0.0);
            EXPECT_GT(differs(monoTo + n, length), 1e-3);
        }
}

// Every block size gives the same bits, serially or in parallel, while the stream goes through
// what changes how hops are grouped: a block's hops all at once, two hops of a block at once, a
// hop alone after them, a block that ends between hops, mono on and off, hops not processed,
// the octaver (a block's hops channel by channel, or one hop at a time), a modulated amount
// (hop by hop), the cross-mix into either channel (with the octaver too), the display copies
// of an open editor, and a new framing.
TEST(StftFraming, SameBitsAtEveryBlockSizeSeriallyOrInParallel)
{
    constexpr int n = 8192, length = 6 * n;
    // Switched between blocks at these samples: mono, processing off, octaver, new hop size,
    // the modulated phase amount, the cross-mix target (with the octaver in part) and an open
    // editor.
    const int monoFrom = 2 * n, monoTo = 2 * n + 1000, offFrom = 3 * n, offTo = 3 * n + 700,
              octFrom = 3 * n + 2000, octTo = 3 * n + 2600, reframeAt = 4 * n,
              modFrom = 4 * n + 1000, modTo = 4 * n + 3000, refFrom = 5 * n, refTo = 5 * n + 2500,
              viewFrom = 1000, viewTo = n + 1500, refOctFrom = refFrom + 500,
              refOctTo = refFrom + 2000;
    const std::vector<int> events{monoFrom, monoTo,    offFrom, offTo,      octFrom,
                                  octTo,    reframeAt, modFrom, modTo,      refFrom,
                                  refTo,    viewFrom,  viewTo,  refOctFrom, refOctTo};
    auto render = [&](bool serial, const std::vector<int>& blocks)
    {
        auto d = makeEngine(n, n / 64, 2, false);
        d->stft.channelPair().setSerial(serial);
        setBusyCurves(*d);
        d->firPhase.firOn = true;
        FIXED_SOURCE source;
        source.route(MOD_PHASE, 0.7f);
        install(*d, source);
        auto out = noise(length, 7);
        size_t next = 0;
        for (int start = 0; start < length;)
        {
            d->fftSettings.isMono = start >= monoFrom && start < monoTo;
            d->stft.process = !(start >= offFrom && start < offTo);
            d->firPhase.octaverOn =
                (start >= octFrom && start < octTo) || (start >= refOctFrom && start < refOctTo);
            source.routes[MOD_PHASE].affects = start >= modFrom && start < modTo;
            d->corro.monoRefChan = start >= refFrom && start < refTo;
            d->spectrogram.viewerAttached = start >= viewFrom && start < viewTo;
            if (start == reframeAt)
                d->stft.configure(n, n / 128, 2);
            // Blocks end at every event, so each schedule switches at the same samples.
            int size = std::min(blocks[next++ % blocks.size()], length - start);
            for (int e : events)
                if (e > start && e < start + size)
                    size = e - start;
            d->stft.processSamples(out.left.data() + start, out.right.data() + start, size);
            start += size;
        }
        return out;
    };
    const auto reference = render(true, {1});
    const std::vector<std::vector<int>> schedules{
        {1}, {64}, {100}, {512}, {4096}, {37, 512, 3, 200, 1024, 129, 64, 2000}};
    for (bool serial : {false, true})
        for (const auto& blocks : schedules)
        {
            SCOPED_TRACE(testing::Message() << "serial " << serial << " first block " << blocks[0]
                                            << " of " << blocks.size());
            const auto out = render(serial, blocks);
            EXPECT_EQ(out.left, reference.left);
            EXPECT_EQ(out.right, reference.right);
        }
}

// Hop by hop (the octaver's, mono) and a block's hops at once (16384 without the octaver).
TEST(StftFraming, ProcessingAllocatesNothing)
{
    struct Case
    {
        int n, overlap;
        bool mono, octaver;
    };
    const std::array<Case, 3> cases{
        {{4096, 16, false, true}, {4096, 16, true, true}, {16384, 512, false, false}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "N " << c.n << " mono " << c.mono);
        auto d = makeEngine(c.n, c.overlap, 2, c.mono);
        d->curves[curve_role::phase].isOn = true;
        d->curves[curve_role::corr].isOn = true;
        d->firPhase.octaverOn = c.octaver;
        auto in = noise(8192);
        run(d->stft, in, 512); // warm-up: the worker thread has started and run
        auto block = in;
        alloc_counter::start();
        for (int start = 0; start < 8192; start += 512)
            d->stft.processSamples(block.left.data() + start, block.right.data() + start, 512);
        EXPECT_EQ(alloc_counter::stop(), 0u);
    }
}

// A request is applied by the engine itself, without any editor, once it is old enough.
TEST(StftSettings, RequestIsAppliedWithoutAnEditorAfterTheDebounce)
{
    auto d = std::make_unique<DATA_MANAGER>();
    auto& stft = d->stft;
    ASSERT_EQ(stft.getFftSize(), 4096);
    stft.requestSettings(1024, 8, 0);
    EXPECT_TRUE(stft.isPending());
    EXPECT_EQ(stft.getFftSize(), 4096) << "applied before the debounce";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (stft.isPending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(stft.isPending());
    EXPECT_EQ(stft.getFftSize(), 1024);
    EXPECT_EQ(stft.getHopSize(), 128);
    EXPECT_EQ(stft.getWindowType(), 0);
}

TEST(StftSettings, LoadComparesWithThePendingRequest)
{
    auto d = std::make_unique<DATA_MANAGER>();
    auto& stft = d->stft;
    // A, B, A in quick succession: the last load must not be dropped as "no change".
    EXPECT_FALSE(stft.requestSettingsIfDifferent(4096, 16, 2));
    EXPECT_TRUE(stft.requestSettingsIfDifferent(8192, 16, 2));
    EXPECT_TRUE(stft.requestSettingsIfDifferent(4096, 16, 2));
    EXPECT_FALSE(stft.requestSettingsIfDifferent(4096, 16, 2));
    stft.applyPendingSettingsNow();
    EXPECT_FALSE(stft.isPending());
    EXPECT_EQ(stft.getFftSize(), 4096);
}

TEST(StftSettings, OutOfRangeRequestsAreClampedToWorkingFramings)
{
    struct Case
    {
        int n, overlap, window;
        int expectN, expectHop, expectWindow;
    };
    const std::array<Case, 5> cases{{{100, 4, 2, 512, 128, 2},
                                     {1 << 20, 16, 2, 16384, 1024, 2},
                                     {4096, 0, 2, 4096, 2048, 2},
                                     {4096, 4096, 9, 4096, 32, 4},
                                     {3000, 16, -3, 4096, 256, 0}}};
    auto d = std::make_unique<DATA_MANAGER>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.overlap << " " << c.window);
        d->stft.configure(c.n, c.overlap, c.window);
        EXPECT_EQ(d->stft.getFftSize(), c.expectN);
        EXPECT_EQ(d->stft.getHopSize(), c.expectHop);
        EXPECT_EQ(d->stft.getWindowType(), c.expectWindow);
    }
}

// The audio thread keeps processing while another thread reconfigures every few
// milliseconds; run under ThreadSanitizer (build flavour tsan) this checks the hand-over.
TEST(StftTsan, ReconfigureWhileProcessing)
{
    auto d = makeEngine(2048, 8, 2, false);
    d->curves[curve_role::phase].isOn = true;
    d->curves[curve_role::freq].isOn = true;
    d->curves[curve_role::corr].isOn = true;
    d->firPhase.octaverOn = true;
    std::atomic<bool> stop{false};
    std::thread reconfigurer(
        [&]
        {
            const std::array<int, 4> sizes{2048, 4096, 1024, 8192};
            for (int i = 0; !stop.load(); ++i)
            {
                d->stft.requestSettings(sizes[(size_t)i % sizes.size()], 4 << (i % 3), i % 5);
                if (i % 2 == 0)
                    d->stft.applyPendingSettingsNow();
                d->stft.clearSpectra();
                // Curve edits rebuild the tables the hop is reading, often twice within one hop.
                d->updateCurveTables(i % 3, DATA_MANAGER::noSlot);
                d->updateCurveTables((i + 1) % 3, DATA_MANAGER::noSlot);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    auto in = noise(512);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until)
    {
        d->stft.process = !d->stft.isPending();
        auto block = in;
        d->stft.processSamples(block.left.data(), block.right.data(), 512);
        for (float v : block.left)
            ASSERT_TRUE(std::isfinite(v));
    }
    stop = true;
    reconfigurer.join();
}
