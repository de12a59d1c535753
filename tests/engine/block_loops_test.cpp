// Per-block loops that replace per-sample work: the scope history writer's runs of consecutive
// entries and the clock's stepped read indices, each against the per-sample formula it replaces,
// over index patterns with wraps, repeats and pins, and cycles from below a sample to the history.

#include "engine/clocks.h"
#include "engine/scope_feed.h"
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int historyLength = kestrun_limits::scopeLength;
using Channel = SCOPE_SAMPLE[historyLength];

// The writer sample by sample, as it always was: the reference.
int feedBySample(SCOPE_SAMPLE (*history)[historyLength], const SCOPE_BLOCK& block)
{
    // Only the stored values are compared afterwards, so relaxed loads and stores are enough for
    // this single-threaded reference.
    constexpr auto relaxed = std::memory_order_relaxed;
    auto put = [history](int channel, int index, float value)
    { history[channel][index].store(value, relaxed); };
    auto get = [history](int channel, int index) { return history[channel][index].load(relaxed); };
    // Starting at -1 makes an empty block return -1, the same value feedScope gives for zero
    // samples.
    int idx = -1;
    for (int i = 0; i < block.numSamples; ++i)
    {
        idx = block.index[i];
        // Side-chain lanes are written only when a side-chain is given; otherwise their entries
        // keep whatever they held before.
        if (block.scLeft != nullptr)
        {
            const float sl = block.scLeft[i], sr = block.scRight[i];
            put(scope_channel::scLeft, idx, sl);
            put(scope_channel::scRight, idx, sr);
            // Mid is half the sum and side half the difference: sl 0.6 and sr 0.2 give mid 0.4 and
            // side 0.2.
            put(scope_channel::scMid, idx, 0.5f * (sl + sr));
            put(scope_channel::scSide, idx, 0.5f * (sl - sr));
        }
        // The dynamics level is mapped from 0..1 onto -1..1, so 0.75 is stored as 0.5.
        if (block.dynaLevel != nullptr)
            put(scope_channel::dynaLevel, idx, 2.0f * block.dynaLevel[i] - 1.0f);
        const float l = block.left[i], r = block.right[i];
        // The four views follow the lane order left, right, mid, side, so mainLeft + c, sumLeft +
        // c and scLeft + c name matching lanes.
        const float main[4] = {l, r, 0.5f * (l + r), 0.5f * (l - r)};
        for (int c = 0; c < 4; ++c)
        {
            put(scope_channel::mainLeft + c, idx, main[c]);
            // The sum reads the side-chain entry at the same index after this sample's side-chain
            // writes, so it gets the fresh value when a side-chain exists and the stale one
            // otherwise.
            put(scope_channel::sumLeft + c, idx, main[c] + get(scope_channel::scLeft + c, idx));
        }
    }
    // The last index in the block, which is what feedScope must return too.
    return idx;
}

// One Channel per scope channel, allocated on the heap.
std::unique_ptr<Channel[]> makeHistory()
{
    return std::make_unique<Channel[]>(scope_channel::count);
}

void fill(Channel* h, float value)
{
    for (int c = 0; c < scope_channel::count; ++c)
        for (auto& s : h[c])
            s.store(value, std::memory_order_relaxed);
}
} // namespace

// Each index pattern is run with and without a side-chain and a dynamics lane, and the run-based
// writer must leave the same history as the reference.
TEST(ScopeFeed, RunsWriteWhatSampleBySampleWrites)
{
    struct Row
    {
        const char* name;
        std::vector<int> index;
    };
    // Repeated indices mean a later sample overwrites an earlier one, so a run writer must keep
    // the per-sample order of writes.
    std::vector<Row> rows{
        {"rising", {10, 11, 12, 13, 14, 15, 16, 17}},
        {"a wrap inside the block",
         {historyLength - 3, historyLength - 2, historyLength - 1, 0, 1, 2, 3, 4}},
        {"a cycle shorter than the block: entries written twice",
         {5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 0}},
        {"pinned at the history's end",
         {historyLength - 2, historyLength - 1, historyLength - 1, historyLength - 1}},
        {"one sample", {42}},
        {"scattered", {9, 3, 4, 100, 2, 3, 4, 5, 1}}};
    // A fixed seed keeps the noise and so every failure reproducible.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    auto wantHistory = makeHistory(), gotHistory = makeHistory();
    Channel* want = wantHistory.get();
    Channel* got = gotHistory.get();
    for (const auto& row : rows)
        for (const bool sidechain : {false, true})
            for (const bool dyna : {false, true})
            {
                SCOPED_TRACE(std::string(row.name) + (sidechain ? ", side-chain" : "") +
                             (dyna ? ", dynamics lane" : ""));
                const int n = (int)row.index.size();
                std::vector<float> l((size_t)n), r(l), sl(l), sr(l), level(l);
                for (auto* v : {&l, &r, &sl, &sr, &level})
                    for (auto& x : *v)
                        x = noise(rng);
                SCOPE_BLOCK block;
                block.numSamples = n;
                block.index = row.index.data();
                block.left = l.data();
                block.right = r.data();
                if (sidechain)
                {
                    block.scLeft = sl.data();
                    block.scRight = sr.data();
                }
                if (dyna)
                    block.dynaLevel = level.data();
                // Stale side-chain entries feed the sums when there is no side-chain.
                fill(want, 0.25f);
                // Both histories start equal, so any entry that neither writer touches also
                // compares equal; 0.25 is the stale side-chain value that enters the sums when
                // there is no side-chain.
                fill(got, 0.25f);
                EXPECT_EQ(feedScope(got, block), feedBySample(want, block));
                // Each written entry and the one after it (wrapping to 0 at the end) are checked,
                // so writing one entry past a run would also differ.
                for (int c = 0; c < scope_channel::count; ++c)
                    for (int i : row.index)
                        for (int e : {i, i + 1 < historyLength ? i + 1 : 0})
                            ASSERT_EQ(got[c][e].load(), want[c][e].load())
                                << "channel " << c << ", entry " << e;
            }
}

TEST(Clock, SteppedReadIndicesEqualTheModuloFormula)
{
    // Cycles below a sample, near 1024/1024 of a sample, ordinary, and longer than the history;
    // counters near 0, just below a wrap and far into a session; marks at 0 and inside.
    std::mt19937_64 rng(5);
    // The cycles run from 0.3 up to longer than the history (705600.7), which exercises the clamp
    // to lastHistoryIndex below.
    for (double cycle : {0.3, 0.999, 1.0, 1.5, 7.25, 1000.4, 22050.0, 352800.0, 705600.7})
        for (int64_t counter :
             {(int64_t)0, (int64_t)(cycle * 3) - 1, (int64_t)(rng() % 100000000000ULL)})
            for (double toWrap : {0.0, cycle * 0.37, cycle})
            {
                TCLOCK clock;
                clock.cycleSamples = cycle;
                clock.sampleCounter = counter;
                clock.samplesToWrapAt = toWrap;
                clock.buildReadIndices(TCLOCK::maxBlock);

                // Positions are kept in 1024ths of a sample; m is the cycle in those units and is
                // 0 when the cycle rounds below one unit or is too large, in which case every
                // index is expected to be 0.
                const double scaled = std::round(cycle * 1024.0);
                const uint64_t m = scaled >= 1.0 && scaled < 1.0e15 ? (uint64_t)scaled : 0;
                const double fromMark = toWrap > 0.0 ? std::min(toWrap, cycle) : 0.0;
                // Taking counter % m before multiplying by 1024 keeps the product inside 64 bits
                // for counters near 1e11. Example: cycle 1.5 gives m = 1536, and counter 4 gives
                // 4096 % 1536 = 1024.
                const uint64_t base = m != 0 ? ((uint64_t)counter % m) * 1024u % m : 0;
                const uint64_t mark = m != 0 ? (uint64_t)(fromMark * 1024.0) % m : 0;
                for (int i = 0; i < TCLOCK::maxBlock; ++i)
                {
                    // Each sample adds 1024 modulo m. Continuing the example: t = 1024 then 512,
                    // so a = 1 then 0.
                    const uint64_t t = m != 0 ? (base + (uint64_t)i * 1024u) % m : 0;
                    const uint64_t a = m != 0 ? t / 1024u : 0;
                    // The mark offset shifts the same position before the whole-sample index is
                    // taken; positionFromMark is compared unclamped, while the read indices are
                    // clamped to the history.
                    const uint64_t b = m != 0 ? ((t + mark) % m) / 1024u : 0;
                    ASSERT_EQ(clock.positionFromMark[i], (int64_t)b)
                        << "cycle " << cycle << ", counter " << counter << ", sample " << i;
                    ASSERT_EQ(clock.readIndex[i],
                              (int)std::min<uint64_t>(a, TCLOCK::lastHistoryIndex));
                    ASSERT_EQ(clock.readIndexFromMark[i],
                              (int)std::min<uint64_t>(b, TCLOCK::lastHistoryIndex));
                }
            }
}
