// Curve recorder: loop length and points, playback position, live recording and the stored curve.

#include "engine/recorder.h"
#include "basics/keys.h"
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// "4 bars", the longest loop: the whole table.
constexpr int lastRate = kestrun_limits::syncRateCount - 1;

// The clock is set up before setRate, since setRate writes the clock's cycleSamples. At 120 bpm
// and 44.1 kHz a beat is 22050 samples.
struct Recorder : ::testing::Test
{
    std::unique_ptr<TCLOCK> clock = std::make_unique<TCLOCK>();
    std::unique_ptr<TRECORDER> rec = std::make_unique<TRECORDER>();

    void SetUp() override
    {
        clock->sampleRate = 44100.0;
        clock->setTempo(120.0);
        rec->clock = clock.get();
        rec->setRate(14); // "bar": 4 beats = 88200 samples at 120 bpm, 44.1 kHz
    }

    // Plays n samples starting at loop position start (in samples).
    void play(int start, int n)
    {
        // Positions are consecutive, one per sample, as a transport running without a jump would
        // give; process reads one for each of the n samples.
        for (int i = 0; i < n; ++i)
            clock->positionFromMark[i] = start + i;
        rec->process(n);
    }

    void fillRamp()
    {
        // Point k holds k/1000, so a value read back names the point it came from: 0.128 is point
        // 128.
        for (int k = 0; k < TRECORDER::maxPoints; ++k)
            rec->points[(size_t)k] = (float)k / 1000.0f;
    }
};

// Compares raw bit patterns, which tells -0.0 from 0.0 where float equality would not.
uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
} // namespace

TEST_F(Recorder, PointCountFollowsTheLoopLength)
{
    struct Row
    {
        int syncIndex;
        int expectedIndex;
        int expectedPoints;
    };
    // A point lasts 1/32 of a beat: a beat gives 32 points, a bar 128, and 4 bars the whole
    // 512-point table. A loop shorter than 1/32 beat gives none, and indices outside 0..17 are
    // clamped.
    const Row rows[] = {
        {0, 0, 1},     // 1/128: 1/32 beat
        {1, 1, 0},     // 1/96: shorter than 1/32 beat
        {6, 6, 8},     // 1/16
        {10, 10, 32},  // beat
        {14, 14, 128}, // bar
        {16, 16, 256}, // 2 bars
        {17, 17, 512}, // 4 bars: the whole table
        {-3, 0, 1},    // clamped
        {40, 17, 512}, // clamped
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.syncIndex);
        rec->setRate(row.syncIndex);
        EXPECT_EQ(rec->getRate(), row.expectedIndex);
        EXPECT_EQ(rec->pointsCount.load(), row.expectedPoints);
        // The loop length in samples is the rate's beats times 22050, the samples per beat.
        EXPECT_DOUBLE_EQ(clock->cycleSamples, (double)syncRateBeats[row.expectedIndex] * 22050.0);
    }
}

TEST_F(Recorder, PlaysEachPointForItsShareOfTheLoop)
{
    fillRamp();
    struct Row
    {
        int position;
        int point;
    };
    // 128 points over 88200 samples: about 689 samples per point.
    const Row rows[] = {{0, 0},       {689, 0},     {690, 1},     {44100, 64},
                        {88199, 127}, {88200, 127}, {100000, 127}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.position);
        play(row.position, 1);
        EXPECT_FLOAT_EQ(rec->values[0], (float)row.point / 1000.0f);
        EXPECT_FLOAT_EQ(rec->currentValue.load(), (float)row.point / 1000.0f);
    }

    // With no points at all, point 0 plays throughout.
    rec->setRate(1);
    // Rate 1 has no points; the sample read is the fourth of the run, so the check goes past the
    // first sample.
    play(50000, 4);
    EXPECT_FLOAT_EQ(rec->values[3], 0.0f);
}

TEST_F(Recorder, RecordingAFullLoopWritesEveryPoint)
{
    fillRamp();
    rec->recording = true;
    rec->recordLevel = 0.8f;
    // Cleared first, so the later take shows that recording itself raised the flag.
    takeFlag(rec->pathDirty);
    // The bar is played in host-sized blocks with a shorter last block, so recording must carry
    // across block boundaries.
    for (int start = 0; start < 88200; start += kestrun_limits::maxHostBlock)
        play(start, std::min(kestrun_limits::maxHostBlock, 88200 - start));
    for (int k = 0; k < 128; ++k)
        ASSERT_FLOAT_EQ(rec->points[(size_t)k].load(), 0.8f) << k;
    // Point 128 lies past the bar's 128 points and keeps its ramp value.
    EXPECT_FLOAT_EQ(rec->points[128].load(), 128.0f / 1000.0f); // outside the loop
    EXPECT_TRUE(takeFlag(rec->pathDirty));

    // Released: playing leaves the points alone.
    rec->recording = false;
    rec->recordLevel = 0.1f;
    play(0, kestrun_limits::maxHostBlock);
    // With recording off, the 0.8 written earlier plays back and the new level of 0.1 is ignored.
    EXPECT_FLOAT_EQ(rec->values[0], 0.8f);
}

TEST_F(Recorder, StoredCurveRoundTripsBitForBit)
{
    rec->setRate(lastRate);
    // Signed zeros, a tiny normal value and the smallest denormal test exact storage. From index 9
    // on, k·0.001 is added so that the points differ.
    const float specials[] = {
        0.0f,         -0.0f, 1.0f, 0.1f, -2.5f, 1.0e-30f, std::numeric_limits<float>::denorm_min(),
        0.333333343f, 7.0f};
    for (int k = 0; k < TRECORDER::maxPoints; ++k)
        rec->points[(size_t)k] = specials[k % 9] + (k >= 9 ? (float)k * 1.0e-3f : 0.0f);
    rec->on = true;

    juce::ValueTree node(KEYS::recorder);
    rec->save(node, nullptr);
    // The text starts with the byte count before the dot: 512 floats of 4 bytes are 2048.
    EXPECT_TRUE(node[KEYS::DATAS].toString().startsWith("2048."));

    auto other = std::make_unique<TRECORDER>();
    // The second recorder runs on its own clock, so what it reads back comes only from the node.
    TCLOCK otherClock;
    other->clock = &otherClock;
    other->load(node);
    EXPECT_TRUE(other->on.load());
    EXPECT_EQ(other->getRate(), lastRate);
    EXPECT_EQ(other->pointsCount.load(), 512);
    for (int k = 0; k < TRECORDER::maxPoints; ++k)
        ASSERT_EQ(bitsOf(other->points[(size_t)k].load()), bitsOf(rec->points[(size_t)k].load()))
            << k;
}

TEST_F(Recorder, StoredSizeIsClampedAndShortDataFillsWithZeros)
{
    fillRamp();
    // Writes n floats of 0.5 into a zeroed block and returns the framework's base64 text, which
    // carries the byte count before a dot.
    auto encode = [](int floats)
    {
        juce::MemoryBlock b((size_t)floats * 4, true);
        for (int i = 0; i < floats; ++i)
        {
            const float v = 0.5f;
            std::memcpy(static_cast<char*>(b.getData()) + i * 4, &v, 4);
        }
        return b.toBase64Encoding();
    };

    juce::ValueTree node(KEYS::recorder);
    // A declared size of 128 with only 10 floats: points 0..9 get 0.5, points 10..127 are zeroed,
    // and points from 128 on keep their ramp values.
    node.setProperty(KEYS::DATAS_SIZE, 128, nullptr);
    node.setProperty(KEYS::DATAS, encode(10), nullptr);
    rec->load(node);
    EXPECT_EQ(rec->pointsCount.load(), 128);
    EXPECT_FLOAT_EQ(rec->points[9].load(), 0.5f);
    EXPECT_FLOAT_EQ(rec->points[10].load(), 0.0f);
    EXPECT_FLOAT_EQ(rec->points[127].load(), 0.0f);
    EXPECT_FLOAT_EQ(rec->points[128].load(), 0.128f); // beyond the size: kept

    // A declared 600 points is clamped to the 512 the table holds.
    node.setProperty(KEYS::DATAS_SIZE, 600, nullptr);
    node.setProperty(KEYS::DATAS, encode(512), nullptr);
    rec->load(node);
    EXPECT_EQ(rec->pointsCount.load(), 512);
    EXPECT_FLOAT_EQ(rec->points[511].load(), 0.5f);

    // Non-finite floats in the data read as 0.
    juce::MemoryBlock bad(8, true);
    const float nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity();
    std::memcpy(bad.getData(), &nan, 4);
    std::memcpy(static_cast<char*>(bad.getData()) + 4, &inf, 4);
    node.setProperty(KEYS::DATAS_SIZE, 2, nullptr);
    node.setProperty(KEYS::DATAS, bad.toBase64Encoding(), nullptr);
    rec->load(node);
    // Exact comparisons: NaN and infinity must become exactly 0, not merely some finite value.
    EXPECT_EQ(rec->points[0].load(), 0.0f);
    EXPECT_EQ(rec->points[1].load(), 0.0f);
}

TEST_F(Recorder, MalformedStoredCurveLeavesTheRecorderAsItWas)
{
    fillRamp();
    // Rate 10 is a beat, which gives 32 points. The node below asks for on, the last rate and 512
    // points, so any change would show.
    rec->setRate(10);
    rec->on = false;
    const char* bad[] = {
        "-5.AAAA",          // negative size: the decoder would try to allocate ~2^64 bytes
        "99999999999.AAAA", // enormous size
        "2052.AAAA",        // 513 floats
        "no dot here",
        ".AAAA",                // no size
        "8.AB!?CD",             // not the alphabet
        "4.AAAAAAAAAAAAAAAAAA", // more text than the size holds
        "4 .AAAAAA",
    };
    for (const char* text : bad)
    {
        SCOPED_TRACE(text);
        juce::ValueTree node(KEYS::recorder);
        node.setProperty(KEYS::IS_ON, true, nullptr);
        node.setProperty(KEYS::SYNC_CHOICE, lastRate, nullptr);
        node.setProperty(KEYS::DATAS_SIZE, 512, nullptr);
        node.setProperty(KEYS::DATAS, text, nullptr);
        // A malformed curve rejects the whole node: the on flag and the rate, which parse fine,
        // are left as they were too.
        rec->load(node);
        EXPECT_FALSE(rec->on.load());
        EXPECT_EQ(rec->getRate(), 10);
        EXPECT_EQ(rec->pointsCount.load(), 32);
        EXPECT_FLOAT_EQ(rec->points[5].load(), 0.005f);
        EXPECT_FLOAT_EQ(rec->points[511].load(), 0.511f);
    }
}

TEST_F(Recorder, RoutedDestinationsShareOneSmoothingOfTheCurve)
{
    for (auto& p : rec->points)
        p = 1.0f;
    play(0, 64);
    auto& vol = rec->route(MOD_VOL);
    vol.affects = true;
    vol.vmin = 0.0f;
    vol.vmax = 1.0f;
    auto& drive = rec->route(MOD_DRIVE);
    drive.affects = true;
    drive.vmin = 0.0f;
    drive.vmax = 1.0f;

    // A unit step through y = 0.25 x + 0.75 y: 1 - 0.75^k after k calls, whichever destination
    // makes the call.
    EXPECT_FLOAT_EQ(rec->getSampleValue(MOD_VOL, 0, true), 0.25f);
    EXPECT_FLOAT_EQ(rec->getSampleValue(MOD_DRIVE, 1, false), 1.0f - 0.75f * 0.75f);
    EXPECT_EQ(rec->getSampleValue(MOD_PHASE, 2, false), 0.0f); // not routed: no output, no step
    float v = 0.0f;
    // Calls 3..40 continue the same smoothing, 40 steps in all counting the two above.
    for (int k = 3; k <= 40; ++k)
        v = rec->getSampleValue(MOD_VOL, k, true);
    EXPECT_NEAR(v, 1.0f, 1e-4f); // 0.75^40 = 1e-5
    EXPECT_FLOAT_EQ(rec->getCurrentValue(MOD_VOL), 1.0f);
}

TEST_F(Recorder, RoutesTravelWithTheStoredCurve)
{
    auto& r = rec->route(MOD_CUTOFF);
    r.affects = true;
    r.vmin = -0.25f;
    r.vmax = 0.75f;
    juce::ValueTree node(KEYS::recorder);
    rec->save(node, nullptr);
    // The routes are saved as a MODS child of the recorder node.
    ASSERT_TRUE(node.getChildWithName(KEYS::MODS).isValid());

    auto other = std::make_unique<TRECORDER>();
    // A fresh recorder restores the route and its range from the node alone.
    other->load(node);
    EXPECT_TRUE(other->route(MOD_CUTOFF).affects.load());
    EXPECT_FLOAT_EQ(other->route(MOD_CUTOFF).vmin.load(), -0.25f);
    EXPECT_FLOAT_EQ(other->route(MOD_CUTOFF).vmax.load(), 0.75f);
}
