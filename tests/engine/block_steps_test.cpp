// The sample loops of the processor's chain that live in the engine: the dry path, the Vol
// modulation, the side-chain analysis mix, the scope history writer and the output guard.

#include "engine/corro.h"
#include "engine/dry_path.h"
#include "engine/output_guard.h"
#include "engine/scope_feed.h"
#include "engine/vol_modulation.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

TEST(DryPath, DelaysEachChannelByTheFftSizeAcrossBlocks)
{
    struct Row
    {
        const char* name;
        int delay, block, channels;
    };
    const std::array<Row, 3> rows{{{"4096 in blocks of 512, stereo", 4096, 512, 2},
                                   {"512 in blocks of 37, stereo", 512, 37, 2},
                                   {"16384 in blocks of 4096, mono", 16384, 4096, 1}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The delay line is sized for the largest supported delay, so each row's delay fits in it.
        SAMPLE_DELAY delay{kestrun_limits::maxDelaySamples};
        // dry starts empty; the assertions below require delayDryPath to size it to the channel
        // count and block length.
        juce::AudioBuffer<float> in(2, row.block), dry;
        // An impulse per channel, the right one 4 samples later, so a swap would show.
        const int impulseAt[2] = {0, 4};
        // Two extra blocks leave room for the delayed impulses. Example: 4096 + 2 × 512 = 5120,
        // ten whole blocks.
        const int total = row.delay + 2 * row.block;
        std::vector<std::vector<float>> out(2, std::vector<float>((size_t)total, -1.0f));
        // Only whole blocks are run, so with 37-sample blocks 15 blocks cover 555 of the 586
        // samples, and the tail keeps its -1.
        for (int start = 0; start + row.block <= total; start += row.block)
        {
            in.clear();
            // Each impulse goes into the block that contains its sample position.
            for (int c = 0; c < 2; ++c)
                if (impulseAt[c] >= start && impulseAt[c] < start + row.block)
                    in.setSample(c, impulseAt[c] - start, 1.0f);
            // The mono row still passes a two-channel buffer; only row.channels channels are
            // expected back.
            delayDryPath(delay, in, dry, row.channels, row.block, row.delay);
            ASSERT_EQ(dry.getNumChannels(), row.channels);
            ASSERT_EQ(dry.getNumSamples(), row.block);
            for (int c = 0; c < row.channels; ++c)
                std::copy(dry.getReadPointer(c), dry.getReadPointer(c) + row.block,
                          out[(size_t)c].begin() + start);
        }
        for (int c = 0; c < row.channels; ++c)
        {
            const auto& y = out[(size_t)c];
            const auto peak = std::max_element(y.begin(), y.end()) - y.begin();
            EXPECT_EQ(peak, row.delay + impulseAt[c]) << "channel " << c;
            // The sum covers only the samples written by whole blocks. It is exactly 1 only if the
            // impulse comes through once and every other written sample is 0.
            EXPECT_EQ(
                std::accumulate(y.begin(), y.begin() + (long)(total / row.block * row.block), 0.0),
                1.0)
                << "one impulse, nothing else";
        }
    }
}

TEST(VolModulation, SmoothsTheClampedSumsIntoTheGainItApplies)
{
    // One-pole step response: from gain 0 towards target 1, gain_k = 1 - s^k; the smoother's
    // state carries into the next block.
    const float s = 0.5f;
    // The smoother's state lives in this variable and is passed by reference, so it carries from
    // one call to the next.
    float gain = 0.0f;
    std::array<float, 4> sums{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> left{1.0f, 1.0f, 1.0f, 1.0f}, right = left;
    applyVolModulation(sums.data(), left.data(), right.data(), 2, s, gain);
    // The second half-block continues from gain 0.5, giving 0.75 and 0.875, then 0.9375: the same
    // as one block of four.
    applyVolModulation(sums.data() + 2, left.data() + 2, right.data() + 2, 2, s, gain);
    for (int k = 0; k < 4; ++k)
    {
        const float expected = 1.0f - std::pow(s, (float)(k + 1));
        EXPECT_FLOAT_EQ(sums[(size_t)k], expected) << "the applied gain, for the history";
        EXPECT_FLOAT_EQ(left[(size_t)k], expected);
        EXPECT_FLOAT_EQ(right[(size_t)k], expected);
    }

    // Without smoothing the gain is the sum itself, clamped to 0..1 (NaN to 0); a null right
    // channel (mono) is left to the caller.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 4> raw{0.25f, 2.0f, -1.0f, nan};
    std::array<float, 4> mono{0.8f, 0.8f, 0.8f, 0.8f};
    // With s = 0 the carried gain plays no part, and the null right pointer leaves handling of
    // mono to the caller.
    applyVolModulation(raw.data(), mono.data(), nullptr, 4, 0.0f, gain);
    // 0.25 passes through, 2 clamps to 1, and both -1 and NaN become 0.
    const std::array<float, 4> gains{0.25f, 1.0f, 0.0f, 0.0f};
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(raw[k], gains[k]) << k;
        EXPECT_EQ(mono[k], 0.8f * gains[k]) << k;
    }
}

TEST(SidechainAnalysisMix, LeftTakesTheMainMidAndRightTheSidechainMid)
{
    std::array<float, 3> left{1.0f, -0.5f, 0.25f}, right{0.0f, 0.5f, 0.75f};
    const std::array<float, 3> scLeft{0.2f, -1.0f, 0.0f}, scRight{0.4f, 1.0f, -0.5f};
    // Example: main 0.25 and 0.75 give 0.5 on the left; side-chain 0 and -0.5 give -0.25 on the
    // right.
    mixForSidechainAnalysis(left.data(), right.data(), scLeft.data(), scRight.data(), 3);
    const std::array<float, 3> mainMid{0.5f, 0.0f, 0.5f}, scMid{0.3f, 0.0f, -0.25f};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(left[i], mainMid[i]) << i;
        EXPECT_FLOAT_EQ(right[i], scMid[i]) << i;
    }
}

namespace
{
using ScopeHistory = SCOPE_SAMPLE[][kestrun_limits::scopeLength];

// A zeroed history on the heap (about 20 MB).
std::unique_ptr<ScopeHistory> makeHistory()
{
    return std::make_unique<ScopeHistory>(scope_channel::count);
}
} // namespace

TEST(ScopeFeed, WritesEveryViewOfTheBlockAtItsClockIndex)
{
    auto history = makeHistory();
    auto* h = history.get();
    constexpr int last = kestrun_limits::scopeLength - 1;
    // The second sample lands on the history's last index: its trigger mark wraps to index 0.
    const int index[2] = {100, last};
    // The trigger envelope is written at its own indices, apart from the sample indices.
    const int envelopeIndex[2] = {90, 91};
    const float left[2] = {0.5f, -0.25f}, right[2] = {0.25f, 0.25f};
    const float scLeft[2] = {0.1f, 0.2f}, scRight[2] = {0.3f, -0.2f};
    const float envelope[2] = {0.7f, 0.9f};
    // Only the second sample carries a trigger mark, so only its index gets the dip and peak.
    const uint8_t marks[2] = {0, 1};
    const float dyna[2] = {0.0f, 0.75f};

    SCOPE_BLOCK block;
    block.numSamples = 2;
    block.index = index;
    block.left = left;
    block.right = right;
    block.scLeft = scLeft;
    block.scRight = scRight;
    // showTrigger switches on the envelope and mark writes checked below.
    block.showTrigger = true;
    block.envelopeIndex = envelopeIndex;
    block.triggerEnvelope = envelope;
    block.triggerMarks = marks;
    block.dynaLevel = dyna;
    EXPECT_EQ(feedScope(h, block), last) << "the last index written";

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const int at = index[i];
        const float mainViews[4] = {left[i], right[i], 0.5f * (left[i] + right[i]),
                                    0.5f * (left[i] - right[i])};
        const float scViews[4] = {scLeft[i], scRight[i], 0.5f * (scLeft[i] + scRight[i]),
                                  0.5f * (scLeft[i] - scRight[i])};
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(h[scope_channel::mainLeft + c][at], mainViews[c]) << c;
            EXPECT_EQ(h[scope_channel::scLeft + c][at], scViews[c]) << c;
            EXPECT_EQ(h[scope_channel::sumLeft + c][at], mainViews[c] + scViews[c]) << c;
        }
        EXPECT_EQ(h[scope_channel::triggerEnvelope][envelopeIndex[i]], envelope[i]);
        // Level 0 is stored as -1 and 0.75 as 0.5.
        EXPECT_EQ(h[scope_channel::dynaLevel][at], 2.0f * dyna[i] - 1.0f);
    }
    // The mark: a dip of 2 at the sample, a peak of 2 at the next index (here the first).
    EXPECT_EQ(h[scope_channel::triggerEnvelope][last], -2.0f);
    // The peak goes to index last + 1, which wraps to 0.
    EXPECT_EQ(h[scope_channel::triggerEnvelope][0], 2.0f);
    // The first sample has no mark, so index 101 stays at the zero the history started with.
    EXPECT_EQ(h[scope_channel::triggerEnvelope][101], 0.0f) << "no mark, no peak";
}

TEST(ScopeFeed, LanesSwitchedOffAreLeftAsTheyWere)
{
    auto history = makeHistory();
    auto* h = history.get();
    // A value that no write in this block would produce shows any lane that was touched.
    for (int c : {scope_channel::scLeft, scope_channel::scRight, scope_channel::scMid,
                  scope_channel::scSide, scope_channel::triggerEnvelope, scope_channel::dynaLevel})
        h[c][7] = 0.125f;
    const int index[1] = {7};
    const float left[1] = {0.5f}, right[1] = {-0.5f};
    // Only the main channels and indices are set; the other members keep SCOPE_BLOCK's defaults,
    // which this test expects to switch the side-chain, trigger and dynamics lanes off.
    SCOPE_BLOCK block;
    block.numSamples = 1;
    block.index = index;
    block.left = left;
    block.right = right;
    EXPECT_EQ(feedScope(h, block), 7);
    for (int c : {scope_channel::scLeft, scope_channel::scRight, scope_channel::scMid,
                  scope_channel::scSide, scope_channel::triggerEnvelope, scope_channel::dynaLevel})
        EXPECT_EQ(h[c][7], 0.125f) << c;
    // 0.5 × (0.5 - (-0.5)) = 0.5.
    EXPECT_EQ(h[scope_channel::mainSide][7], 0.5f);
    EXPECT_EQ(h[scope_channel::sumSide][7], 0.5f + 0.125f) << "the sum reads the kept side-chain";

    block.numSamples = 0;
    EXPECT_EQ(feedScope(h, block), -1) << "an empty block writes nothing";
}

TEST(OutputGuard, ZeroesNaNAndInfinityAndKeepsEveryFiniteSample)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The smallest denormal must survive, so the guard keeps denormals as well as other finite
    // values.
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::array<float, 6> x{std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.5f, -1e30f, tiny};
    zeroNonFinite(x.data(), (int)x.size());
    const std::array<float, 6> expected{0.0f, 0.0f, 0.0f, 0.5f, -1e30f, tiny};
    // Array equality is exact, so every finite input must come back bit for bit.
    EXPECT_EQ(x, expected);
}
