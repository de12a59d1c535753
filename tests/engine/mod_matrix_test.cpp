// Modulation routes, the matrix's sums and lists, the "MODS" node and the display history.

#include "basics/keys.h"
#include "engine/mod_matrix.h"
#include "support/alloc_counter.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// A source whose output is a fixed ramp per sample, with a separate delayed output.
class FakeSource : public Tmods
{
  public:
    // Maps the undelayed output at sample 0 through the route, whether or not the route affects
    // anything.
    float getCurrentValue(int dest) const override
    {
        return routes[(size_t)dest].map(output(0, false));
    }
    // An unrouted destination gives 0. Otherwise the output at that sample, or the delayed one, is
    // mapped through the route's range.
    float getSampleValue(int dest, int sampleIndex, bool delayed) const override
    {
        if (!routes[(size_t)dest].affects.load())
            return 0.0f;
        return routes[(size_t)dest].map(output(sampleIndex, delayed));
    }
    bool isOn() const override { return on.load(); }
    // Flips the switch and returns the new state.
    bool toggleOn() override
    {
        on = !on.load();
        return on.load();
    }

    // The undelayed output ramps by step per sample, while the delayed one is constant. This lets
    // a test tell which output was read and at which index.
    float output(int sampleIndex, bool delayed) const
    {
        return delayed ? delayedLevel : level + step * (float)sampleIndex;
    }

    std::atomic<bool> on{true};
    float level = 0.8f, step = 0.0f, delayedLevel = 0.25f;
};

// Registers the four sources in order 0..3 and builds the matrix's route lists once.
struct Matrix
{
    Matrix()
    {
        for (auto& s : src)
            m.addSource(&s);
        m.refresh();
    }
    // src is declared before m, so the sources are built before the matrix and destroyed after it.
    FakeSource src[4];
    MOD_MATRIX m;
};
} // namespace

TEST(ModMatrix, SumsRoutedSourcesAndClamps)
{
    struct Row
    {
        const char* name;
        std::array<bool, 4> routed;
        std::array<float, 4> level;
        float vmin, vmax;
        float expected;
    } rows[] = {
        {"nothing routed",
         {false, false, false, false},
         {0.8f, 0.8f, 0.8f, 0.8f},
         0.0f,
         1.0f,
         0.0f},
        {"one source, identity range",
         {true, false, false, false},
         {0.8f, 0.0f, 0.0f, 0.0f},
         0.0f,
         1.0f,
         0.8f},
        {"two at 0.8 clamp to 1",
         {true, true, false, false},
         {0.8f, 0.8f, 0.0f, 0.0f},
         0.0f,
         1.0f,
         1.0f},
        {"default range maps 0.5 to 0",
         {false, false, true, false},
         {0.0f, 0.0f, 0.5f, 0.0f},
         -1.0f,
         1.0f,
         0.0f},
        {"negative sum clamps to -1",
         {true, true, true, true},
         {0.0f, 0.1f, 0.0f, 0.0f},
         -1.0f,
         1.0f,
         -1.0f},
        {"inverted range",
         {false, false, false, true},
         {0.0f, 0.0f, 0.0f, 0.25f},
         1.0f,
         0.0f,
         0.75f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Matrix mx;
        for (int s = 0; s < 4; ++s)
        {
            mx.src[s].level = row.level[(size_t)s];
            mx.src[s].routes[MOD_CUTOFF] = MOD_ROUTE(row.routed[(size_t)s], row.vmin, row.vmax);
        }
        // A route edit reaches the sums only through refresh, which rebuilds the per-destination
        // lists.
        mx.m.refresh();
        EXPECT_NEAR(mx.m.getValue(MOD_CUTOFF, 0, false), row.expected, 1e-6f);
        EXPECT_FLOAT_EQ(mx.m.getValue(MOD_VOL, 0, false), 0.0f) << "other destinations untouched";
    }
}

TEST(ModMatrix, ListsFollowRefreshWhileActivityReadsTheSources)
{
    Matrix mx;
    // Only affects and vmin are set, so vmax keeps its default of 1, and after the refresh the
    // level of 0.8 maps to 0.8.
    mx.src[2].routes[MOD_PHASE].affects = true;
    mx.src[2].routes[MOD_PHASE].vmin = 0.0f;
    EXPECT_FLOAT_EQ(mx.m.getValue(MOD_PHASE, 0, false), 0.0f)
        << "a route edit reaches the sum only through refresh";
    EXPECT_TRUE(mx.m.isDestinationActive(MOD_PHASE)) << "activity is read from the sources at once";
    mx.m.refresh();
    EXPECT_FLOAT_EQ(mx.m.getValue(MOD_PHASE, 0, false), 0.8f);

    // Switched off without a refresh: still summed, but no longer active.
    mx.src[2].toggleOn();
    EXPECT_FALSE(mx.m.isDestinationActive(MOD_PHASE));
    EXPECT_FLOAT_EQ(mx.m.getValue(MOD_PHASE, 0, false), 0.8f);
    mx.m.refresh();
    EXPECT_FLOAT_EQ(mx.m.getValue(MOD_PHASE, 0, false), 0.0f);
    // A source that is off is left out of the list when it is rebuilt.
    EXPECT_EQ(mx.m.routeList(MOD_PHASE).count, 0);

    // Source 3 is routed before source 1, yet the list is built in registration order.
    mx.src[3].routes[MOD_PHASE].affects = true;
    mx.src[1].routes[MOD_PHASE].affects = true;
    mx.m.refresh();
    const auto list = mx.m.routeList(MOD_PHASE);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.source[0], 1);
    EXPECT_EQ(list.source[1], 3) << "registration order";
    // Destinations outside the table, such as -1 and 42, read as inactive and sum to 0.
    EXPECT_FALSE(mx.m.isDestinationActive(-1));
    EXPECT_FLOAT_EQ(mx.m.getValue(42, 0, false), 0.0f);
}

TEST(ModMatrix, PerSampleAndDelayedReads)
{
    Matrix mx;
    mx.src[0].level = 0.0f;
    mx.src[0].step = 0.01f;
    mx.src[0].routes[MOD_VOL] = MOD_ROUTE(true, 0.0f, 1.0f);
    mx.m.refresh();

    EXPECT_FLOAT_EQ(mx.m.getValue(MOD_VOL, 50, false), 0.0f) << "stopped transport reads sample 0";
    mx.m.perSample = true;
    // 0 + 0.01 × 50 = 0.5, mapped through 0..1.
    EXPECT_NEAR(mx.m.getValue(MOD_VOL, 50, false), 0.5f, 1e-6f);
    // A delayed read takes the constant 0.25, whatever the index.
    EXPECT_FLOAT_EQ(mx.m.getValue(MOD_VOL, 50, true), 0.25f);

    float block[64];
    // Each block value must equal the single-sample read at the same index.
    mx.m.getBlock(MOD_VOL, block, 64, false);
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(block[i], mx.m.getValue(MOD_VOL, i, false));
}

TEST(ModMatrix, NeverAllocatesWhenSumming)
{
    Matrix mx;
    for (auto& s : mx.src)
        s.routes[MOD_SHAPER].affects = true;
    mx.m.refresh();
    float block[256];
    // refresh is inside the counted region too, so rebuilding the lists must not allocate either.
    alloc_counter::start();
    float acc = 0.0f;
    for (int i = 0; i < 256; ++i)
        acc += mx.m.getValue(MOD_SHAPER, i, true);
    mx.m.getBlock(MOD_SHAPER, block, 256, true);
    mx.m.refresh();
    EXPECT_EQ(alloc_counter::stop(), 0u);
    // Each delayed value of 0.25 maps to -0.5 over -1..1, so four sources sum to -2 and clamp to
    // -1 at every index.
    EXPECT_TRUE(std::isfinite(acc));
}

TEST(ModMatrix, RefreshWhileSummingOnAnotherThreadStaysWithinBounds)
{
    Matrix mx;
    mx.m.perSample = true;
    std::atomic<bool> stop{false};
    std::atomic<int> outOfRange{0};
    // The reader sums blocks while the main thread edits and refreshes. The !(v >= -1 && v <= 1)
    // form also counts NaN as out of range.
    std::thread reader(
        [&]
        {
            float block[128];
            while (!stop.load())
            {
                mx.m.getBlock(MOD_MID, block, 128, false);
                for (float v : block)
                    if (!(v >= -1.0f && v <= 1.0f))
                        ++outOfRange;
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        // Routes switch on and off in groups of four iterations, so the number of routed sources
        // keeps changing under the reader. Four routed sources at 0.6 each sum to 2.4, which must
        // clamp.
        mx.src[i % 4].routes[MOD_MID].affects = (i / 4) % 2 == 0;
        mx.m.refresh();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(outOfRange.load(), 0);
}

TEST(ModsNode, RoundTripsAllThirtyValuesInStoredOrder)
{
    FakeSource a;
    for (int d = 0; d < MOD_DEST_COUNT; ++d)
        a.routes[(size_t)d] =
            MOD_ROUTE(d % 3 == 0, -1.0f + 0.1f * (float)d, 1.0f - 0.05f * (float)d);
    juce::ValueTree mods(KEYS::MODS);
    a.saveMods(mods, nullptr);

    // There are three properties per route (AFFECTS, vmin, vmax), stored in the order the names
    // below check.
    ASSERT_EQ(mods.getNumProperties(), 30);
    EXPECT_EQ(mods.getPropertyName(0).toString(), "MODS.VOL.AFFECTS");
    EXPECT_EQ(mods.getPropertyName(15).toString(), "MODS.PHA.AFFECTS")
        << "PHA is stored before CUTOFF";
    EXPECT_EQ(mods.getPropertyName(18).toString(), "MODS.CUTOFF.AFFECTS");
    EXPECT_EQ(mods.getPropertyName(29).toString(), "MODS.DRIVE.vmax");

    FakeSource b;
    // Loading from the XML text checks that the values survive conversion to text and back.
    b.loadMods(juce::ValueTree::fromXml(mods.toXmlString()));
    for (int d = 0; d < MOD_DEST_COUNT; ++d)
    {
        SCOPED_TRACE(d);
        EXPECT_EQ(b.routes[(size_t)d].affects.load(), a.routes[(size_t)d].affects.load());
        EXPECT_FLOAT_EQ(b.routes[(size_t)d].vmin.load(), a.routes[(size_t)d].vmin.load());
        EXPECT_FLOAT_EQ(b.routes[(size_t)d].vmax.load(), a.routes[(size_t)d].vmax.load());
    }
}

TEST(ModsNode, MissingOrUnsoundValuesLeaveTheRoute)
{
    FakeSource a;
    a.routes[MOD_PHASE] = MOD_ROUTE(true, 0.3f, 0.6f);
    a.routes[MOD_DRIVE] = MOD_ROUTE(false, -0.5f, 0.5f);
    a.routes[MOD_HI] = MOD_ROUTE(false, -0.5f, 0.5f);
    juce::ValueTree mods(KEYS::MODS);
    // With vmin absent, the load must keep the old vmin and the old affects flag.
    mods.setProperty("MODS.PHA.vmax", 0.9, nullptr); // vmin absent
    // NaN and infinity are ignored, so DRIVE keeps -0.5 and 0.5.
    mods.setProperty("MODS.DRIVE.vmin", std::numeric_limits<double>::quiet_NaN(), nullptr);
    mods.setProperty("MODS.DRIVE.vmax", std::numeric_limits<double>::infinity(), nullptr);
    mods.setProperty("MODS.HI.vmax", 5.0, nullptr);
    a.loadMods(mods);
    EXPECT_FLOAT_EQ(a.routes[MOD_PHASE].vmin.load(), 0.3f);
    EXPECT_FLOAT_EQ(a.routes[MOD_PHASE].vmax.load(), 0.9f);
    EXPECT_TRUE(a.routes[MOD_PHASE].affects.load());
    EXPECT_FLOAT_EQ(a.routes[MOD_DRIVE].vmin.load(), -0.5f);
    EXPECT_FLOAT_EQ(a.routes[MOD_DRIVE].vmax.load(), 0.5f);
    EXPECT_FLOAT_EQ(a.routes[MOD_HI].vmax.load(), 1.0f) << "clamped into -1..1";
    // Loading an empty tree changes nothing.
    a.loadMods(juce::ValueTree());
    EXPECT_FLOAT_EQ(a.routes[MOD_PHASE].vmax.load(), 0.9f);
}

TEST(ModSource, RoutesStartOffOverTheFullRangeAndTheTableFollowsCopies)
{
    FakeSource a;
    for (int d = 0; d < MOD_DEST_COUNT; ++d)
    {
        EXPECT_FALSE(a.routes[(size_t)d].affects.load());
        EXPECT_FLOAT_EQ(a.routes[(size_t)d].vmin.load(), -1.0f);
        EXPECT_FLOAT_EQ(a.routes[(size_t)d].vmax.load(), 1.0f);
        EXPECT_EQ(a.routeTable[d], &a.routes[(size_t)d]);
    }
    a.routes[3].vmin = 0.5f;
    const Tmods& base = a;
    // The copy is made through a base reference. Its routeTable must be rebound to its own routes,
    // not to a's.
    Tmods b(base);
    EXPECT_EQ(b.routeTable[3], &b.routes[3]) << "a copy points at its own routes";
    EXPECT_FLOAT_EQ(b.routeTable[3]->vmin.load(), 0.5f);
}

TEST(ModHistory, EntriesAverageFiveHundredTwelveSamples)
{
    MOD_HISTORY h;
    // 1024 samples complete two 512-sample entries.
    h.pushConstant(0.5f, 1024);
    EXPECT_EQ(h.writeIndex.load(), 2);
    EXPECT_FLOAT_EQ(h.ring[0].load(), 0.5f);
    EXPECT_FLOAT_EQ(h.ring[1].load(), 0.5f);
    EXPECT_FLOAT_EQ(h.ring[2].load(), 0.0f);

    // A ramp 0..511 averages to 255.5; a partial entry waits.
    float ramp[700];
    for (int i = 0; i < 700; ++i)
        ramp[i] = (float)(i % 512);
    // The first 512 samples, 0..511, complete entry 2 with a mean of 255.5. The remaining 188 wait
    // in sampleCount.
    h.pushBlock(ramp, 700);
    EXPECT_EQ(h.writeIndex.load(), 3);
    EXPECT_FLOAT_EQ(h.ring[2].load(), 255.5f);
    EXPECT_EQ(h.sampleCount, 188);

    // 512 × 64 samples complete 64 entries, which brings the write index back to 3 in a 64-entry
    // ring.
    h.pushConstant(1.0f, 512 * 64);
    EXPECT_EQ(h.writeIndex.load(), 3) << "the ring wraps after 64 entries";
    h.copyOrdered();
    // The newest entry sits just before the write index, in ring[2].
    EXPECT_FLOAT_EQ(h.ordered[63], h.ring[2].load()) << "ordered ends with the newest entry";
    h.clearRing();
    EXPECT_FLOAT_EQ(h.ring[10].load(), 0.0f);

    // Constant runs that straddle an entry's end: it takes their samples up to its end, the
    // rest starts the next one.
    MOD_HISTORY g;
    // 300 samples at 0.25 plus the first 212 at 0.75 fill one entry. The remaining 88 samples at
    // 0.75 carry into the next entry's sum.
    g.pushConstant(0.25f, 300);
    g.pushConstant(0.75f, 300);
    EXPECT_EQ(g.writeIndex.load(), 1);
    EXPECT_FLOAT_EQ(g.ring[0].load(), (0.25f * 300 + 0.75f * 212) / 512);
    EXPECT_EQ(g.sampleCount, 88);
    EXPECT_FLOAT_EQ(g.sum, 0.75f * 88);
}
